#pragma once
// Numbers as text for tables that other programs read back: the shortest
// decimal form that reads back to the same double, and whole numbers.
#include <cstdint>
#include <string>

namespace ostrel {

// The shortest text that reads back (strtod, R, pandas) to exactly `value`,
// as std::to_chars writes it: "0.95", "1", "1e-05", "-0.123456789012345".
// Infinities are "Inf" and "-Inf", which R and pandas both read as such; a NaN,
// which no table should hold, is "NA".
std::string shortestText(double value);

// Appends shortestText(value) to `line` without a temporary string.
void appendShortest(std::string& line, double value);

// Appends the decimal digits of a whole number.
void appendInteger(std::string& line, std::int64_t value);

}  // namespace ostrel
