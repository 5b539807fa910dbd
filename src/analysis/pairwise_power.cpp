#include "analysis/pairwise_power.h"

#include "analysis/marker_pair.h"
#include "model/genotype_model.h"
#include "model/genotype_simulation.h"
#include "model/log_ratio.h"

namespace ostrel {
namespace {

std::int32_t sharedMarkers(const GenotypeData& data, const PopulationCounts& counts, std::int32_t i, std::int32_t j) {
  std::int32_t used = 0;
  for (std::int32_t m = 0; m < data.nMarkers; ++m) {
    if (counts.hasData[popMarker(counts, i, m)] && counts.hasData[popMarker(counts, j, m)]) ++used;
  }
  return used;
}

// One pair test: first population i, second j, generation class k.
void runPairTest(const AnalysisSettings& settings, const OutputChannels& out, const GenotypeData& data,
                 const PopulationCounts& counts, ReplicateArrays& arrays, PowerMatrix& power, UniformRandom& rng,
                 std::int32_t i, std::int32_t j, std::int32_t k) {
  // Class 0 forms its mixture sums with weight 2.0; they are never read.
  const double weight = mixWeight(k);
  for (std::int32_t r = 0; r < settings.replications; ++r) {
    const auto rr = static_cast<std::size_t>(r);
    arrays.llrPureNull[rr] = 0.0;
    arrays.llrPureAlt[rr] = 0.0;
    arrays.llrMixNull[rr] = 0.0;
    arrays.llrMixAlt[rr] = 0.0;
    for (std::int32_t m = 0; m < data.nMarkers; ++m) {
      const std::size_t im = popMarker(counts, i, m);
      const std::size_t jm = popMarker(counts, j, m);
      if (!counts.hasData[im] || !counts.hasData[jm]) continue;
      const MarkerPair pair = markerPair(data, counts, i, j, m);

      Genotype g = simulatePure(pair.countsFirst, pair.alleles, pair.nFirst, rng, out.report);
      double pi = pureFirst(pair, g);
      double pj = pureSecond(pair, g);
      if (pj > 0.0) arrays.llrPureNull[rr] += logRatio(pi, pj);
      double mix = mixtureOf(pair, g, pi, weight);
      if (mix > 0.0) arrays.llrMixNull[rr] += logRatio(pi, mix);

      g = simulatePure(pair.countsSecond, pair.alleles, pair.nSecond, rng, out.report);
      pi = pureFirst(pair, g);
      pj = pureSecond(pair, g);
      if (pj > 0.0) arrays.llrPureAlt[rr] += logRatio(pi, pj);

      g = simulateMixture(pair.countsFirst, pair.countsSecond, pair.alleles, k, pair.nFirst, pair.nSecond, rng,
                          out.report);
      pi = pureFirst(pair, g);
      mix = mixtureOf(pair, g, pi, weight);
      if (mix > 0.0) arrays.llrMixAlt[rr] += logRatio(pi, mix);
    }
  }
  sortReplicates(arrays);
  powerAt(power, i, j, k) = 1.0;
  powerAt(power, i, j, 0) = 1.0;
  if (k >= 1) {
    powerAt(power, i, j, k) = tailFraction(arrays.llrMixAlt, criticalValue(arrays.llrMixNull, settings.alphaDivisor));
  }
  powerAt(power, i, j, 0) = tailFraction(arrays.llrPureAlt, criticalValue(arrays.llrPureNull, settings.alphaDivisor));
}

}  // namespace

void pairwisePowerAnalysis(const AnalysisSettings& settings, const OutputChannels& out, const GenotypeData& data,
                           const PopulationCounts& counts, ReplicateArrays& arrays, PowerMatrix& power,
                           UniformRandom& rng) {
  writeReport(out, "\n Number of markers per pair of populations \n");
  writeReport(out, "\n First population \tSecond population\t    Markers\t");
  for (std::int32_t i = 0; i < data.nPopulations; ++i) {
    for (std::int32_t j = 0; j < data.nPopulations; ++j) {
      if (j == i) continue;
      for (std::int32_t k = 0; k < settings.generations; ++k) {
        writeProgress(out, "\n ... populations %6.4s and %6.4s, generation %d ... \n",
                      nameOf(data.populationNames, i + 1), nameOf(data.populationNames, j + 1), k);
        runPairTest(settings, out, data, counts, arrays, power, rng, i, j, k);
      }
      if (i < j) {
        writeReport(out, "\n   %10.8s           %10.8s            %10d", nameOf(data.populationNames, i + 1),
                    nameOf(data.populationNames, j + 1), sharedMarkers(data, counts, i, j));
      }
    }
  }
}

void writePowerTables(const AnalysisSettings& settings, const OutputChannels& out, const GenotypeData& data,
                      const PowerMatrix& power) {
  writeReport(out, "\n Power of likelihood ratio tests for each pair of populations, significance level = %6.4f",
              settings.alpha);
  for (std::int32_t k = 0; k < settings.generations; ++k) {
    if (k == 0) {
      writeReport(out, "\n\n Generation 0, (no mixture):\n");
    } else {
      writeReport(out, "\n\n Mixture generation %d:\n", k);
    }
    for (std::int32_t p = 0; p < data.nPopulations; ++p) {
      writeReport(out, "\n %5.4s  ", nameOf(data.populationNames, p + 1));
      for (std::int32_t q = 0; q < data.nPopulations; ++q) {
        if (q == p) {
          writeReport(out, "    -    ");
        } else {
          writeReport(out, " %6.4f  ", powerAt(power, p, q, k));
        }
      }
    }
  }
}

}  // namespace ostrel
