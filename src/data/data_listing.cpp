/*
 * Walks the populations, their members and the markers in nested loops and prints a fixed-width
 * row per typed cell, so the listing follows population membership, not file order.
 */
#include "data/data_listing.h"

namespace ostrel {

void writeDataListing(const GenotypeData& data, const PopulationCounts& counts, std::FILE* report, bool listData) {
  if (!listData) return;
  std::fputs("\n Data: \n\n        Pop        Ind     Marker             Genotype \n", report);
  for (std::int32_t p = 0; p < data.nPopulations; ++p) {
    for (const std::int32_t i : counts.popMembers[static_cast<std::size_t>(p)]) {
      for (std::int32_t m = 0; m < data.nMarkers; ++m) {
        if (!isTyped(data, i, m)) continue;
        const Genotype g = genotypeAt(data, i, m);
        const NameTable& alleles = data.alleleNames[static_cast<std::size_t>(m)];
        // Name tables count from 1 while populations, individuals, markers and alleles here count
        // from 0, hence each + 1.
        std::fprintf(report, "  %10.7s %10.7s %10.7s %10.7s %10.7s\n", nameOf(data.populationNames, p + 1),
                     nameOf(data.individualNames, i + 1), nameOf(data.markerNames, m + 1), nameOf(alleles, g.a + 1),
                     nameOf(alleles, g.b + 1));
      }
    }
  }
}

}  // namespace ostrel
