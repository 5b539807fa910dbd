/*
 * Decides for one sample at a time whether a population map keeps it, and what name ostrel gets
 * for it.
 */
#include "convert/sample_choice.h"

namespace ostrel::convert {

std::optional<std::string> populationOfSample(const std::string& sample, const PopulationMap* map,
                                              std::string_view withoutMap, VcfCounts& counts) {
  if (map == nullptr) return std::string(withoutMap);
  const auto entry = map->entries.find(sample);
  if (entry == map->entries.end()) {
    // The old count is compared, so only the first sample left out is kept as the example.
    if (counts.samplesNotInMap++ == 0) counts.firstSampleNotInMap = sample;
    return std::nullopt;
  }
  return entry->second.population;
}

std::string keptSampleName(const std::string& sample, std::size_t column, VcfCounts& counts) {
  std::string name = individualName(sample);
  if (name.empty()) name = "ind" + std::to_string(column + 1);
  // Compared with the original, so an ind<column + 1> name counts too.
  if (name != sample) ++counts.namesMadeBlankFree;
  return name;
}

}  // namespace ostrel::convert
