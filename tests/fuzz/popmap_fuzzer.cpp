// Fuzz target: any bytes as a population map. The parser returns the map or a
// data error naming the map and a line of it; a map holds every sample once,
// in its order, with a non-empty population and the line that named it.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>

#include "convert/population_map.h"
#include "convert_fuzz_support.h"

namespace {

constexpr std::string_view kSource = "popmap.txt";

bool hasBlank(std::string_view name) { return name.find_first_of(" \t\r\n") != std::string_view::npos; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ostrel;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  convert::PopulationMap map;
  try {
    map = convert::parsePopulationMap(std::string(kSource), text);
  } catch (const convert::ConvertError& error) {
    fuzz::checkDataError(error, kSource);
    return 0;
  }
  fuzz::check(map.name == kSource, "the map lost its name");
  fuzz::check(map.entries.size() == map.samples.size(), "samples and entries differ in number");
  // Lines end at LF, CR LF or a lone CR.
  std::size_t lines = 1;
  for (std::size_t k = 0; k < text.size(); ++k) {
    if (text[k] == '\n' || (text[k] == '\r' && (k + 1 == text.size() || text[k + 1] != '\n'))) ++lines;
  }
  std::size_t previousLine = 0;
  std::unordered_set<std::string> seen;
  for (const std::string& sample : map.samples) {
    fuzz::check(seen.insert(sample).second, "a sample named twice");
    const auto entry = map.entries.find(sample);
    fuzz::check(entry != map.entries.end(), "a sample without an entry");
    fuzz::check(!sample.empty() && !hasBlank(sample), "a sample name empty or with a blank");
    fuzz::check(!entry->second.population.empty() && !hasBlank(entry->second.population),
                "a population name empty or with a blank");
    fuzz::check(sample[0] != '#', "a comment line read as a sample");
    fuzz::check(entry->second.line > previousLine && entry->second.line <= lines,
                "a sample's line out of order or beyond the map");
    previousLine = entry->second.line;
  }
  return 0;
}
