#pragma once
#include <cstdint>
#include <vector>

#include "data/genotype_data.h"

namespace ostrel {

// Per-population tables the analyses work on. absFreq holds, for every
// population p and marker m, one row of nalleles[m] allele counts, starting at
// p * nMarkerAlleles + alleleOffset[m].
struct PopulationCounts {
  std::int32_t nPopulations = 0;
  std::int32_t nMarkers = 0;
  std::int32_t nMarkerAlleles = 0;
  std::vector<std::int32_t> popSize;                  // per population
  std::vector<std::vector<std::int32_t>> popMembers;  // per population: members, ascending
  std::vector<std::int32_t> alleleOffset;             // per marker: start of its row
  std::vector<std::int32_t> absFreq;                  // allele copies among typed members
  std::vector<std::int32_t> indcount;                 // P x M: typed members
  std::vector<std::int32_t> hasData;                  // P x M: 1 when indcount > 0
};

// Sizes every table from the data's counts (called once, between the loading passes).
void allocatePopulationCounts(const GenotypeData& data, PopulationCounts& counts);

// popSize and popMembers: members in ascending individual order.
void buildPopulationMembers(const GenotypeData& data, PopulationCounts& counts);

// absFreq, indcount and hasData from the typed genotypes of every member.
void countAlleles(const GenotypeData& data, PopulationCounts& counts);

inline std::size_t popMarker(const PopulationCounts& counts, std::int32_t p, std::int32_t m) {
  return static_cast<std::size_t>(p) * static_cast<std::size_t>(counts.nMarkers) + static_cast<std::size_t>(m);
}

// The allele counts of population p at marker m (nalleles[m] entries).
inline const std::int32_t* absFreqRow(const PopulationCounts& counts, std::int32_t p, std::int32_t m) {
  return counts.absFreq.data() + static_cast<std::size_t>(p) * static_cast<std::size_t>(counts.nMarkerAlleles) +
         static_cast<std::size_t>(counts.alleleOffset[static_cast<std::size_t>(m)]);
}

}  // namespace ostrel
