#include "results/population_summary.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "model/genotype_model.h"

namespace ostrel {

std::vector<PopulationSummary> summarizePopulations(const GenotypeData& data, const PopulationCounts& counts) {
  const std::int32_t populations = data.nPopulations;
  std::vector<PopulationSummary> summaries(static_cast<std::size_t>(populations));
  const auto individuals = static_cast<std::size_t>(data.nIndividuals);
  std::vector<std::int32_t> typedMarkers(individuals, 0);
  // Per individual and population: the log-likelihood of its genotypes at the common markers.
  std::vector<long double> fit(individuals * static_cast<std::size_t>(populations), 0.0L);
  std::vector<std::uint8_t> assessed(individuals, 0);
  std::vector<long double> heterozygosity(static_cast<std::size_t>(populations), 0.0L);
  std::vector<std::int32_t> heterozygosityMarkers(static_cast<std::size_t>(populations), 0);
  std::vector<double> logProbability;
  for (std::int32_t m = 0; m < data.nMarkers; ++m) {
    const std::int32_t k = data.nalleles[static_cast<std::size_t>(m)];
    bool common = true;
    for (std::int32_t p = 0; p < populations; ++p) {
      const std::int32_t typed = counts.indcount[popMarker(counts, p, m)];
      if (typed == 0) common = false;
      if (typed < 2) continue;
      const std::int32_t* alleles = absFreqRow(counts, p, m);
      long double squares = 0.0L;
      for (std::int32_t a = 0; a < k; ++a) {
        const long double share = static_cast<long double>(alleles[a]) / (2.0L * typed);
        squares += share * share;
      }
      heterozygosity[static_cast<std::size_t>(p)] += 2.0L * typed / (2.0L * typed - 1.0L) * (1.0L - squares);
      ++heterozygosityMarkers[static_cast<std::size_t>(p)];
    }
    for (std::int32_t i = 0; i < data.nIndividuals; ++i) {
      if (!isTyped(data, i, m)) continue;
      ++typedMarkers[static_cast<std::size_t>(i)];
      if (!common) continue;
      assessed[static_cast<std::size_t>(i)] = 1;
      // As read, as the observed ratios take it.
      const Genotype g = genotypeAt(data, i, m);
      for (std::int32_t p = 0; p < populations; ++p) {
        const double probability =
            genotypeProbPure(g, absFreqRow(counts, p, m), counts.indcount[popMarker(counts, p, m)], k);
        fit[static_cast<std::size_t>(i) * static_cast<std::size_t>(populations) + static_cast<std::size_t>(p)] +=
            probability > 0.0 ? std::log(static_cast<long double>(probability))
                              : -std::numeric_limits<long double>::infinity();
      }
    }
  }
  for (std::int32_t p = 0; p < populations; ++p) {
    PopulationSummary& summary = summaries[static_cast<std::size_t>(p)];
    summary.population = p;
    summary.fitsBest.assign(static_cast<std::size_t>(populations), 0);
    const std::vector<std::int32_t>& members = counts.popMembers[static_cast<std::size_t>(p)];
    summary.members = static_cast<std::int32_t>(members.size());
    std::vector<std::int32_t> typed;
    std::int64_t genotypes = 0;
    std::int32_t assigned = 0;
    for (const std::int32_t i : members) {
      typed.push_back(typedMarkers[static_cast<std::size_t>(i)]);
      genotypes += typedMarkers[static_cast<std::size_t>(i)];
      if (assessed[static_cast<std::size_t>(i)] == 0) continue;
      const long double* row = fit.data() + static_cast<std::size_t>(i) * static_cast<std::size_t>(populations);
      const auto best = std::max_element(row, row + populations) - row;
      ++summary.fitsBest[static_cast<std::size_t>(best)];
      ++assigned;
    }
    std::sort(typed.begin(), typed.end());
    const std::size_t half = typed.size() / 2;
    summary.typedMarkersMedian = typed.empty()           ? 0.0
                                 : typed.size() % 2 == 1 ? typed[half]
                                                         : (typed[half - 1] + typed[half]) / 2.0;
    const double cells = static_cast<double>(members.size()) * data.nMarkers;
    summary.missingShare = cells > 0.0 ? 1.0 - static_cast<double>(genotypes) / cells : 0.0;
    const std::int32_t withTwo = heterozygosityMarkers[static_cast<std::size_t>(p)];
    summary.expectedHeterozygosity = withTwo > 0
                                         ? static_cast<double>(heterozygosity[static_cast<std::size_t>(p)] / withTwo)
                                         : std::numeric_limits<double>::quiet_NaN();
    summary.selfAssignment = assigned > 0
                                 ? static_cast<double>(summary.fitsBest[static_cast<std::size_t>(p)]) / assigned
                                 : std::numeric_limits<double>::quiet_NaN();
  }
  return summaries;
}

}  // namespace ostrel
