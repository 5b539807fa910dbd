/*
 * Turns the text of a 'sample population' file into a map that can be searched by sample and also
 * walked in file order. readPopulationMap loads the whole file and hands it to parsePopulationMap,
 * which adds to `entries` and `samples` together, so both hold the same names. Trouble with
 * reading is a usage error, trouble with the content a data error.
 */
#include "convert/population_map.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "convert/convert_error.h"
#include "convert/text_source.h"
#include "util/text_fields.h"

namespace ostrel::convert {

PopulationMap parsePopulationMap(std::string name, std::string_view text) {
  const TextSource source = splitTextLines(name, text, "a text file of 'sample population' lines");
  PopulationMap map;
  map.name = std::move(name);
  for (std::size_t k = 0; k < source.lines.size(); ++k) {
    // Counted over all lines, so skipped ones do not shift the numbers in messages.
    const std::size_t line = k + 1;
    const std::string_view content = trimBlanks(source.lines[k]);
    if (content.empty() || content.front() == '#') continue;
    const std::vector<std::string_view> fields = splitAtBlanks(content);
    if (fields.size() != 2) {
      throw dataError(map.name, line,
                      "the line " + inQuotes(content) + " has " + std::to_string(fields.size()) +
                          (fields.size() == 1 ? " field" : " fields") +
                          "; expected two, 'sample population', separated by blanks or tabs");
    }
    const std::string sample(fields[0]);
    const auto [entry, isNew] = map.entries.try_emplace(sample, PopulationMap::Entry{std::string(fields[1]), line});
    if (!isNew) {
      throw dataError(map.name, line,
                      "sample " + inQuotes(sample) + " is named a second time (first at line " +
                          std::to_string(entry->second.line) + "); expected each sample once");
    }
    map.samples.push_back(sample);
  }
  return map;
}

PopulationMap readPopulationMap(const std::string& path) {
  std::error_code ec;
  // On some systems a directory opens and fails only when read. With `ec` a path that cannot be
  // examined gives false instead of throwing, and the open below reports it.
  if (std::filesystem::is_directory(path, ec)) {
    throw usageError("cannot read the population map " + inQuotes(path) +
                     ": it is a directory; expected a file of 'sample population' lines");
  }
  // Cleared so that a failed open cannot be explained by the code of an earlier call.
  errno = 0;
  std::ifstream file(path, std::ios::binary);
  if (!file.is_open()) {
    throw usageError("cannot read the population map " + inQuotes(path) + ": " +
                     (errno != 0 ? std::strerror(errno) : "cannot be opened"));
  }
  const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  if (file.bad()) throw usageError("cannot read the population map " + inQuotes(path));
  return parsePopulationMap(path, text);
}

}  // namespace ostrel::convert
