#include "oracle/straightforward_engine.h"

#include "analysis/marker_pair.h"
#include "analysis/replicate_arrays.h"
#include "analysis/test_rows.h"
#include "model/genotype_model.h"
#include "model/genotype_simulation.h"
#include "model/log_ratio.h"

namespace ostrel::oracle {
namespace {

// One genotype from the pure distribution of one population, or the failure.
bool drawPure(UniformRandom& rng, const std::int32_t* counts, std::int32_t k, std::int32_t n, Genotype& g,
              PhaseEnd& end) {
  DrawFailure failure;
  if (findPure(uniformRandom(rng), counts, k, n, g, failure)) return true;
  end = failure;
  return false;
}

bool drawMixture(UniformRandom& rng, const MarkerPair& pair, std::int32_t generationClass, Genotype& g, PhaseEnd& end) {
  DrawFailure failure;
  if (findMixture(uniformRandom(rng), pair.countsFirst, pair.countsSecond, pair.alleles, generationClass, pair.nFirst,
                  pair.nSecond, g, failure)) {
    return true;
  }
  end = failure;
  return false;
}

PhaseEnd runPairTest(const AnalysisSettings& settings, const GenotypeData& data, const PopulationCounts& counts,
                     ReplicateArrays& arrays, PowerMatrix& power, UniformRandom& rng, std::int32_t i, std::int32_t j,
                     std::int32_t k) {
  PhaseEnd end;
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

      Genotype g;
      if (!drawPure(rng, pair.countsFirst, pair.alleles, pair.nFirst, g, end)) return end;
      double pi = pureFirst(pair, g);
      double pj = pureSecond(pair, g);
      if (pj > 0.0) arrays.llrPureNull[rr] += logRatio(pi, pj);
      double mix = mixtureOf(pair, g, pi, weight);
      if (mix > 0.0) arrays.llrMixNull[rr] += logRatio(pi, mix);

      if (!drawPure(rng, pair.countsSecond, pair.alleles, pair.nSecond, g, end)) return end;
      pi = pureFirst(pair, g);
      pj = pureSecond(pair, g);
      if (pj > 0.0) arrays.llrPureAlt[rr] += logRatio(pi, pj);

      if (!drawMixture(rng, pair, k, g, end)) return end;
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
  return end;
}

PhaseEnd runIndividualTest(const AnalysisSettings& settings, const OutputChannels& out, const GenotypeData& data,
                           const PopulationCounts& counts, ReplicateArrays& arrays, UniformRandom& rng,
                           const IndividualTest& test, IndividualResults* rows) {
  PhaseEnd end;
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
      Genotype x;
      if (!drawPure(rng, pair.countsFirst, pair.alleles, pair.nFirst, x, end)) return end;
      double pg = pureFirst(pair, x);
      if (pg > 0.0) {
        arrays.llrPureNull[rr] += logRatio(pg, pureSecond(pair, x));
        if (mixtureClass) arrays.llrMixNull[rr] += logRatio(pg, mixtureOf(pair, x, pg, weight));
      }
      if (!drawPure(rng, pair.countsSecond, pair.alleles, pair.nSecond, x, end)) return end;
      pg = pureFirst(pair, x);
      if (pg > 0.0) arrays.llrPureAlt[rr] += logRatio(pg, pureSecond(pair, x));
      if (mixtureClass) {
        if (!drawMixture(rng, pair, s, x, end)) return end;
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

  IndividualRow row;
  row.observedRatio = mixtureClass ? obsMix : obsPure;
  row.alpha = mixtureClass ? alphaMix : alphaPure;
  row.power = mixtureClass ? powers.mixture : powers.pure;
  row.markers = markers;
  row.stars = significanceStars(mixtureClass ? arrays.llrMixNull : arrays.llrPureNull, row.observedRatio);
  writeIndividualRow(out, data, test, row);
  if (rows != nullptr) rows->push_back(IndividualResult{test, row});
  return end;
}

}  // namespace

PhaseEnd pairwisePowerStraightforward(const AnalysisSettings& settings, const OutputChannels& out,
                                      const GenotypeData& data, const PopulationCounts& counts, PowerMatrix& power,
                                      UniformRandom& rng) {
  ReplicateArrays arrays;
  allocateReplicateArrays(arrays, settings.replications);
  writePairsHeading(out);
  for (std::int32_t i = 0; i < data.nPopulations; ++i) {
    for (std::int32_t j = 0; j < data.nPopulations; ++j) {
      if (j == i) continue;
      for (std::int32_t k = 0; k < settings.generations; ++k) {
        writePairProgress(out, data, i, j, k);
        if (PhaseEnd end = runPairTest(settings, data, counts, arrays, power, rng, i, j, k)) return end;
      }
      if (i < j) writeSharedMarkersLine(out, data, counts, i, j);
    }
  }
  return std::nullopt;
}

PhaseEnd individualTestsStraightforward(const AnalysisSettings& settings, const OutputChannels& out,
                                        const GenotypeData& data, const PopulationCounts& counts, UniformRandom& rng,
                                        IndividualResults* rows) {
  ReplicateArrays arrays;
  allocateReplicateArrays(arrays, settings.replications);
  writeIndividualHeading(out);
  for (std::int32_t s = 0; s < settings.generations; ++s) {
    for (std::int32_t g = 0; g < data.nPopulations; ++g) {
      writeClassPopulationProgress(out, s, g);
      for (const std::int32_t i : counts.popMembers[static_cast<std::size_t>(g)]) {
        writeIndividualStart(out, data, i);
        for (std::int32_t gg = 0; gg < data.nPopulations; ++gg) {
          if (gg == g) continue;
          const IndividualTest test{s, g, i, gg};
          if (PhaseEnd end = runIndividualTest(settings, out, data, counts, arrays, rng, test, rows)) return end;
        }
      }
    }
  }
  return std::nullopt;
}

}  // namespace ostrel::oracle
