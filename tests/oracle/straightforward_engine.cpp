#include "oracle/straightforward_engine.h"

#include "analysis/marker_pair.h"
#include "analysis/test_rows.h"
#include "model/genotype_model.h"
#include "model/genotype_simulation.h"
#include "model/log_ratio.h"

namespace ostrel::oracle {
namespace {

void runPairTest(const AnalysisSettings& settings, const OutputChannels& out, const GenotypeData& data,
                 const PopulationCounts& counts, ReplicateArrays& arrays, PowerMatrix& power, UniformRandom& rng,
                 std::int32_t i, std::int32_t j, std::int32_t k) {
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
  TestPowers powers;
  if (k >= 1) {
    powers.mixtureCritical = criticalValue(arrays.llrMixNull, settings.alphaDivisor);
    powers.mixture = tailFraction(arrays.llrMixAlt, powers.mixtureCritical);
  }
  powers.pureCritical = criticalValue(arrays.llrPureNull, settings.alphaDivisor);
  powers.pure = tailFraction(arrays.llrPureAlt, powers.pureCritical);
  recordTestPowers(power, i, j, k, powers);
}

void runIndividualTest(const AnalysisSettings& settings, const OutputChannels& out, const GenotypeData& data,
                       const PopulationCounts& counts, ReplicateArrays& arrays, PowerMatrix& power,
                       UniformRandom& rng, const IndividualTest& test) {
  const std::int32_t s = test.generationClass;
  const std::int32_t g = test.sample;
  const std::int32_t gg = test.source;
  const bool mixtureClass = s >= 1;
  const double weight = mixWeight(s);
  double obsPure = 0.0;
  double obsMix = 0.0;
  std::int32_t markers = 0;
  clearReplicates(arrays);

  for (std::int32_t m = 0; m < data.nMarkers; ++m) {
    const std::size_t ggm = popMarker(counts, gg, m);
    if (!data.typed[cell(data, test.individual, m)] || !counts.hasData[ggm]) continue;
    ++markers;
    const MarkerPair pair = markerPair(data, counts, g, gg, m);

    const Genotype observed = data.genotype[cell(data, test.individual, m)];
    const double observedG = pureFirst(pair, observed);
    obsPure += logRatio(observedG, pureSecond(pair, observed));
    if (mixtureClass) obsMix += logRatio(observedG, mixtureOf(pair, observed, observedG, weight));

    for (std::int32_t r = 0; r < settings.replications; ++r) {
      const auto rr = static_cast<std::size_t>(r);
      Genotype x = simulatePure(pair.countsFirst, pair.alleles, pair.nFirst, rng, out.report);
      double pg = pureFirst(pair, x);
      if (pg > 0.0) {
        arrays.llrPureNull[rr] += logRatio(pg, pureSecond(pair, x));
        if (mixtureClass) arrays.llrMixNull[rr] += logRatio(pg, mixtureOf(pair, x, pg, weight));
      }
      x = simulatePure(pair.countsSecond, pair.alleles, pair.nSecond, rng, out.report);
      pg = pureFirst(pair, x);
      if (pg > 0.0) arrays.llrPureAlt[rr] += logRatio(pg, pureSecond(pair, x));
      if (mixtureClass) {
        x = simulateMixture(pair.countsFirst, pair.countsSecond, pair.alleles, s, pair.nFirst, pair.nSecond, rng,
                            out.report);
        pg = pureFirst(pair, x);
        if (pg > 0.0) arrays.llrMixAlt[rr] += logRatio(pg, mixtureOf(pair, x, pg, weight));
      }
    }
  }

  sortReplicates(arrays);
  TestPowers powers;
  double alphaPure = tailFraction(arrays.llrPureNull, obsPure);
  double alphaMix = 1.0;
  powers.pure = tailFraction(arrays.llrPureAlt, criticalValue(arrays.llrPureNull, settings.alphaDivisor));
  if (mixtureClass) {
    alphaMix = tailFraction(arrays.llrMixNull, obsMix);
    powers.mixture = tailFraction(arrays.llrMixAlt, criticalValue(arrays.llrMixNull, settings.alphaDivisor));
  }
  recordTestPowers(power, g, gg, s, powers);

  IndividualRow row;
  row.observedRatio = mixtureClass ? obsMix : obsPure;
  row.alpha = mixtureClass ? alphaMix : alphaPure;
  row.power = powerAt(power, g, gg, s);
  row.markers = markers;
  row.stars = significanceStars(mixtureClass ? arrays.llrMixNull : arrays.llrPureNull, row.observedRatio);
  writeIndividualRow(out, data, test, row);
}

}  // namespace

void pairwisePowerStraightforward(const AnalysisSettings& settings, const OutputChannels& out,
                                  const GenotypeData& data, const PopulationCounts& counts, ReplicateArrays& arrays,
                                  PowerMatrix& power, UniformRandom& rng) {
  writePairsHeading(out);
  for (std::int32_t i = 0; i < data.nPopulations; ++i) {
    for (std::int32_t j = 0; j < data.nPopulations; ++j) {
      if (j == i) continue;
      for (std::int32_t k = 0; k < settings.generations; ++k) {
        writePairProgress(out, data, i, j, k);
        runPairTest(settings, out, data, counts, arrays, power, rng, i, j, k);
      }
      if (i < j) writeSharedMarkersLine(out, data, counts, i, j);
    }
  }
}

void individualTestsStraightforward(const AnalysisSettings& settings, const OutputChannels& out,
                                    const GenotypeData& data, const PopulationCounts& counts, ReplicateArrays& arrays,
                                    PowerMatrix& power, UniformRandom& rng) {
  writeIndividualHeading(out);
  for (std::int32_t s = 0; s < settings.generations; ++s) {
    for (std::int32_t g = 0; g < data.nPopulations; ++g) {
      writeClassPopulationProgress(out, s, g);
      for (const std::int32_t i : counts.popMembers[static_cast<std::size_t>(g)]) {
        writeIndividualStart(out, data, i);
        for (std::int32_t gg = 0; gg < data.nPopulations; ++gg) {
          if (gg == g) continue;
          runIndividualTest(settings, out, data, counts, arrays, power, rng, IndividualTest{s, g, i, gg});
        }
      }
    }
  }
}

}  // namespace ostrel::oracle
