#pragma once
// Which samples of a VCF, BCF or PLINK file are kept, in which population and under which name:
// the one rule of both readers.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "convert/output_naming.h"
#include "convert/population_map.h"
#include "convert/vcf_conversion.h"

namespace ostrel::convert {

// The population of the file's sample `sample`: the map's, or `withoutMap` where there is no map;
// nullopt (counted in `counts`) where the map leaves the sample out.
std::optional<std::string> populationOfSample(const std::string& sample, const PopulationMap* map,
                                              std::string_view withoutMap, VcfCounts& counts);

// The name ostrel knows the file's sample at `column` (0-based) by: individualName, or
// ind<column + 1> where nothing is left; counted in `counts` where it differs.
std::string keptSampleName(const std::string& sample, std::size_t column, VcfCounts& counts);

// Numbers populations in the order they are first seen.
struct PopulationNumbers {
  std::vector<std::string> names;
  std::unordered_map<std::string, std::size_t> index;

  std::size_t numberOf(const std::string& population) {
    const auto [entry, isNew] = index.try_emplace(population, names.size());
    if (isNew) names.push_back(population);
    return entry->second;
  }
};

// Names of kept samples (anything with a `name`) that repeat once made fit for ostrel get _2,
// _3, ..., never a name another sample has.
template <typename Sample>
void makeNamesUnique(std::vector<Sample>& samples, VcfCounts& counts) {
  UniqueNamer namer;
  for (const Sample& sample : samples) namer.taken.insert(sample.name);
  for (Sample& sample : samples) {
    auto [name, renamed] = namer.give(sample.name);
    if (renamed) ++counts.individualsRenamed;
    sample.name = std::move(name);
  }
}

// Counts the map's samples for which `inFile(name)` is false, keeping the first few names for
// the warning.
template <typename InFile>
void countMapNamesNotInFile(const PopulationMap& map, const InFile& inFile, VcfCounts& counts) {
  constexpr std::size_t kMapNamesInWarning = 5;
  for (const std::string& name : map.samples) {
    if (inFile(name)) continue;
    if (counts.mapNamesNotInVcf++ < kMapNamesInWarning) counts.firstMapNamesNotInVcf.push_back(name);
  }
}

}  // namespace ostrel::convert
