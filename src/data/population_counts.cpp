/*
 * Fills the per-population tables in steps that build on each other: the sizes and row offsets are
 * fixed first, then individuals are sorted into populations, then those member lists are walked to
 * tally genotypes. Counting before the members are built would find empty lists and leave the
 * counts at zero.
 */
#include "data/population_counts.h"

#include <algorithm>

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
  // Running sum of allele numbers: markers with 2, 3 and 2 alleles start at 0, 2 and 5, and
  // nMarkerAlleles must be their total, 7, for rows to stay within their population.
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
  // Emptied first, so a repeated call does not list members twice.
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

// Member after member, each walking its own row of the store, which lies in
// consecutive bytes; the counts are whole numbers, so the order is free.
void countAlleles(const GenotypeData& data, PopulationCounts& counts) {
  for (std::int32_t p = 0; p < data.nPopulations; ++p) {
    std::int32_t* rows =
        counts.absFreq.data() + static_cast<std::size_t>(p) * static_cast<std::size_t>(counts.nMarkerAlleles);
    std::fill_n(rows, counts.nMarkerAlleles, 0);
    std::int32_t* typed = counts.indcount.data() + popMarker(counts, p, 0);
    std::fill_n(typed, data.nMarkers, 0);
    for (const std::int32_t i : counts.popMembers[static_cast<std::size_t>(p)]) {
      for (std::int32_t m = 0; m < data.nMarkers; ++m) {
        Genotype g;
        // A missing cell adds to neither table, so indcount can be below popSize.
        if (!readCell(data.genotypes, i, m, g)) continue;
        std::int32_t* row = rows + counts.alleleOffset[static_cast<std::size_t>(m)];
        ++typed[m];
        // Both copies count: 1/1 adds two to entry 1, and a row sums to twice typed[m].
        ++row[g.a];
        ++row[g.b];
      }
    }
    for (std::int32_t m = 0; m < data.nMarkers; ++m) counts.hasData[popMarker(counts, p, m)] = typed[m] > 0 ? 1 : 0;
  }
}

}  // namespace ostrel
