/*
 * Cuts a text into lines and the lines into fields. splitDataFile finds the line ends and drops
 * comments and near-empty lines; splitFields then decides whether a line becomes a record or only
 * adds to the count of short lines.
 */
#include "support/data_lines.h"

#include <array>
#include <cstddef>
#include <string_view>

namespace ostrel::testing {
namespace {

bool isSeparator(char c) { return c == ' ' || c == '\t'; }

// The first five fields of `line`; false when it holds fewer.
bool splitFields(std::string_view line, DataLine& fields) {
  std::array<std::string*, 5> into = {&fields.individual, &fields.population, &fields.marker, &fields.first,
                                      &fields.second};
  std::size_t pos = 0;
  for (std::string* field : into) {
    while (pos < line.size() && isSeparator(line[pos])) ++pos;
    // The fields found so far are already stored, so the caller must drop the record on false.
    if (pos == line.size()) return false;
    const std::size_t start = pos;
    while (pos < line.size() && !isSeparator(line[pos])) ++pos;
    *field = std::string(line.substr(start, pos - start));
  }
  return true;
}

}  // namespace

DataFileLines splitDataFile(const std::string& text) {
  DataFileLines lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t feed = text.find('\n', start);
    const bool hasFeed = feed != std::string::npos;
    std::string_view line(text.data() + start, (hasFeed ? feed : text.size()) - start);
    start = hasFeed ? feed + 1 : text.size();
    if (hasFeed && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    // The line feed counts as a character: "x" with one makes 2 and goes on to be counted as
    // short, while a lone "x" at the end of the text makes 1 and is skipped.
    if (line.size() + (hasFeed ? 1 : 0) <= 1 || line[0] == '%') continue;
    DataLine fields;
    if (splitFields(line, fields)) {
      lines.data.push_back(fields);
    } else {
      ++lines.shortLines;
    }
  }
  return lines;
}

std::vector<DataLine> dataLines(const std::string& text) { return splitDataFile(text).data; }

}  // namespace ostrel::testing
