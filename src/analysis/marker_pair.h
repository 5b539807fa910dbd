#pragma once
#include <cstdint>

#include "data/genotype_data.h"
#include "data/population_counts.h"
#include "model/genotype_model.h"
#include "util/genotype.h"

namespace ostrel {

// The two populations of one test at one marker: the first, whose membership
// is tested (population A of a mixture), and the second.
struct MarkerPair {
  std::int32_t alleles = 0;
  const std::int32_t* countsFirst = nullptr;
  const std::int32_t* countsSecond = nullptr;
  std::int32_t nFirst = 0;
  std::int32_t nSecond = 0;
};

inline MarkerPair markerPair(const GenotypeData& data, const PopulationCounts& counts, std::int32_t first,
                             std::int32_t second, std::int32_t marker) {
  return MarkerPair{data.nalleles[static_cast<std::size_t>(marker)], absFreqRow(counts, first, marker),
                    absFreqRow(counts, second, marker), counts.indcount[popMarker(counts, first, marker)],
                    counts.indcount[popMarker(counts, second, marker)]};
}

inline double pureFirst(const MarkerPair& pair, Genotype g) {
  return genotypeProbPure(g, pair.countsFirst, pair.nFirst, pair.alleles);
}

inline double pureSecond(const MarkerPair& pair, Genotype g) {
  return genotypeProbPure(g, pair.countsSecond, pair.nSecond, pair.alleles);
}

// The mixture class of this weight, from the first population's pure
// probability `pure` of g: (hybrid - pure) * weight + pure.
inline double mixtureOf(const MarkerPair& pair, Genotype g, double pure, double weight) {
  return mixtureProb(
      genotypeProbHybrid(g, pair.countsFirst, pair.countsSecond, pair.nFirst, pair.nSecond, pair.alleles), pure,
      weight);
}

}  // namespace ostrel
