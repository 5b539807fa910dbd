#pragma once
#include <cstdio>
#include <string>

namespace ostrel {

// Reads one line of any length from `in` into `line`, without its line end.
// A carriage return directly before the line feed belongs to the line end.
// Returns false only when end of input was reached before any character;
// a last line without a line feed still counts as a line. `hadLineFeed`
// tells whether the line ended with a line feed (false for a last line at EOF).
bool readLine(std::FILE* in, std::string& line, bool* hadLineFeed = nullptr);

}  // namespace ostrel
