#include "data/population_counts.h"

namespace ostrel {

void allocatePopulationCounts(const GenotypeData& data, PopulationCounts& counts) {
  const auto populations = static_cast<std::size_t>(data.nPopulations);
  const auto markers = static_cast<std::size_t>(data.nMarkers);
  counts.nPopulations = data.nPopulations;
  counts.nMarkers = data.nMarkers;
  counts.nMarkerAlleles = data.nMarkerAlleles;
  counts.popSize.assign(populations, 0);
  counts.popMembers.assign(populations, {});
  counts.alleleOffset.assign(markers, 0);
  std::int32_t offset = 0;
  for (std::size_t m = 0; m < markers; ++m) {
    counts.alleleOffset[m] = offset;
    offset += data.nalleles[m];
  }
  counts.absFreq.assign(populations * static_cast<std::size_t>(data.nMarkerAlleles), 0);
  counts.indcount.assign(populations * markers, 0);
  counts.hasData.assign(populations * markers, 0);
}

void buildPopulationMembers(const GenotypeData& data, PopulationCounts& counts) {
  for (std::int32_t p = 0; p < data.nPopulations; ++p) {
    counts.popSize[static_cast<std::size_t>(p)] = 0;
    counts.popMembers[static_cast<std::size_t>(p)].clear();
  }
  for (std::int32_t i = 0; i < data.nIndividuals; ++i) {
    const auto p = static_cast<std::size_t>(data.popOf[static_cast<std::size_t>(i)]);
    ++counts.popSize[p];
    counts.popMembers[p].push_back(i);
  }
}

void countAlleles(const GenotypeData& data, PopulationCounts& counts) {
  for (std::int32_t p = 0; p < data.nPopulations; ++p) {
    for (std::int32_t m = 0; m < data.nMarkers; ++m) {
      const std::size_t pm = popMarker(counts, p, m);
      std::int32_t* row = counts.absFreq.data() +
                          static_cast<std::size_t>(p) * static_cast<std::size_t>(counts.nMarkerAlleles) +
                          static_cast<std::size_t>(counts.alleleOffset[static_cast<std::size_t>(m)]);
      for (std::int32_t a = 0; a < data.nalleles[static_cast<std::size_t>(m)]; ++a) row[a] = 0;
      counts.indcount[pm] = 0;
      for (const std::int32_t i : counts.popMembers[static_cast<std::size_t>(p)]) {
        if (!isTyped(data, i, m)) continue;
        const Genotype g = genotypeAt(data, i, m);
        ++counts.indcount[pm];
        ++row[g.a];
        ++row[g.b];
      }
      counts.hasData[pm] = counts.indcount[pm] > 0 ? 1 : 0;
    }
  }
}

}  // namespace ostrel
