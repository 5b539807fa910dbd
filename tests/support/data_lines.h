#pragma once
// Reads a genotype data file back into records, splitting its lines exactly as
// ostrel's loader does, so a test sees what the program will see.
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace ostrel::testing {

// The first five fields of one data line.
struct DataLine {
  std::string individual;
  std::string population;
  std::string marker;
  std::string first;
  std::string second;
};

inline bool operator==(const DataLine& a, const DataLine& b) {
  return a.individual == b.individual && a.population == b.population && a.marker == b.marker && a.first == b.first &&
         a.second == b.second;
}

// Failure messages show the five fields of a line between bars.
inline void PrintTo(const DataLine& line, std::ostream* out) {
  *out << "[" << line.individual << "|" << line.population << "|" << line.marker << "|" << line.first << "|"
       << line.second << "]";
}

// The lines of a genotype data file as the loader takes them.
struct DataFileLines {
  std::vector<DataLine> data;   // the lines with at least five fields, in file order
  std::int32_t shortLines = 0;  // lines with fewer fields, which the loader counts and passes over
};

// Lines end at a line feed; a carriage return right before it belongs to the
// line end (one elsewhere, also at the very end of the text, stays in the
// line). A line is skipped when its very first character is "%" or when it
// holds at most one character, its line feed counted. Fields are separated by
// blanks and tabs only: any other byte, a vertical tab say, is part of a field.
DataFileLines splitDataFile(const std::string& text);

// The data lines alone.
std::vector<DataLine> dataLines(const std::string& text);

}  // namespace ostrel::testing
