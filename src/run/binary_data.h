#pragma once
// Data that are plainly not text (an image, an archive, random bytes): read as
// genotype lines they would make an enormous run of nonsense names.
#include <optional>
#include <string>
#include <string_view>

namespace ostrel {

// The share of bytes in `start` that no text file holds: control bytes other than tab, line
// feed, carriage return and form feed, and bytes that are no part of valid UTF-8.
double nonTextShare(std::string_view start);

// For a named data file whose first 4096 bytes are more than a tenth such bytes, the message
// refusing it; nullopt for text, standard input ("-") and a file that cannot be read.
std::optional<std::string> notTextAdvice(const std::string& path);

}  // namespace ostrel
