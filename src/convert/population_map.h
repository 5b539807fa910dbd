#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ostrel::convert {

// The population of each VCF sample, from a file of "sample population" lines.
struct PopulationMap {
  struct Entry {
    std::string population;
    std::size_t line = 0;  // where the map names the sample
  };
  std::string name;                                // the map's path, for messages
  std::unordered_map<std::string, Entry> entries;  // by sample name, as the VCF writes it
  std::vector<std::string> samples;                // the samples in the map's order
};

// Reads a population map: one sample per line, "sample population" separated by blanks or tabs;
// lines whose first non-blank character is '#', and empty lines, are skipped; LF, CR LF and a
// leading byte-order mark are fine. A line of other than two fields, or a sample named a second
// time, is a data error naming the file and the line.
PopulationMap parsePopulationMap(std::string name, std::string_view text);

// Opens `path` and parses it as above; a file that cannot be read is a usage error.
PopulationMap readPopulationMap(const std::string& path);

}  // namespace ostrel::convert
