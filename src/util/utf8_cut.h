#pragma once
// Cutting text to a number of bytes without splitting a UTF-8 character.
#include <cstddef>
#include <string>

namespace ostrel {

// The first `maxBytes` bytes of `text`, less the start of a UTF-8 character
// that the cut would split. Text without such a character at the cut (ASCII,
// or bytes that are no UTF-8) is cut at `maxBytes` exactly.
std::string cutWithoutSplitting(const std::string& text, std::size_t maxBytes);

}  // namespace ostrel
