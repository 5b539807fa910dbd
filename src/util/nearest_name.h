#pragma once
// The name a user most likely meant when a word matches none of a program's names: an option
// misspelt on the command line, say.
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ostrel {

// Edits (a letter inserted, deleted or replaced, or two neighbours swapped) that turn `a` into `b`.
std::size_t editDistance(std::string_view a, std::string_view b);

// The one name of `names` nearest to `word` by editDistance, when it is near enough to be a slip
// (at most 2 edits, 3 for words of 9 letters or more, and fewer than the word's length) or
// `word` starts exactly one name; nothing when none is, or two are equally near.
std::optional<std::string> nearestName(std::string_view word, std::span<const std::string> names);

}  // namespace ostrel
