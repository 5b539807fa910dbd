#pragma once

#include <string_view>
#include <vector>

namespace ostrel {

// Field helpers for the text formats other programs write (GENEPOP, STRUCTURE, population maps).
// A "blank" is anything that separates fields there: blank and tab, and the stray CR, VT or FF
// that some editors leave inside a line.
bool isBlank(char c);

// The text without leading and trailing blanks.
std::string_view trimBlanks(std::string_view text);

// The runs of non-blanks, in order; views into `text`.
std::vector<std::string_view> splitAtBlanks(std::string_view text);

// True for an optional sign followed by at least one decimal digit and nothing else.
bool isWholeNumber(std::string_view text);

// True for a non-empty run of decimal digits only.
bool isAllDigits(std::string_view text);

// Compares ASCII letters without regard to case.
bool equalsIgnoringCase(std::string_view a, std::string_view b);

}  // namespace ostrel
