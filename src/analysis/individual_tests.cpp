#include "analysis/individual_tests.h"

#include "analysis/marker_pair.h"
#include "model/genotype_model.h"
#include "model/genotype_simulation.h"
#include "model/log_ratio.h"

namespace ostrel {
namespace {

struct TestCase {
  std::int32_t generationClass;  // S
  std::int32_t sample;           // g
  std::int32_t individual;       // i
  std::int32_t source;           // gg
};

void runIndividualTest(const AnalysisSettings& settings, const OutputChannels& out, const GenotypeData& data,
                       const PopulationCounts& counts, ReplicateArrays& arrays, PowerMatrix& power,
                       UniformRandom& rng, const TestCase& test) {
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
  double alphaPure = 1.0;
  double alphaMix = 1.0;
  powerAt(power, g, gg, s) = 1.0;
  powerAt(power, g, gg, 0) = 1.0;
  alphaPure = tailFraction(arrays.llrPureNull, obsPure);
  powerAt(power, g, gg, 0) = tailFraction(arrays.llrPureAlt, criticalValue(arrays.llrPureNull, settings.alphaDivisor));
  if (mixtureClass) {
    alphaMix = tailFraction(arrays.llrMixNull, obsMix);
    powerAt(power, g, gg, s) = tailFraction(arrays.llrMixAlt, criticalValue(arrays.llrMixNull, settings.alphaDivisor));
  }

  const double observedRatio = mixtureClass ? obsMix : obsPure;
  const std::vector<double>& sortedNull = mixtureClass ? arrays.llrMixNull : arrays.llrPureNull;
  writeReport(out, "\n");
  writeReport(out, "%10.8s %10.8s %10.8s      %d    %7.4f    %7.4f    %7.4f     %d",
              nameOf(data.individualNames, test.individual + 1), nameOf(data.populationNames, g + 1),
              nameOf(data.populationNames, gg + 1), s, observedRatio, mixtureClass ? alphaMix : alphaPure,
              powerAt(power, g, gg, s), markers);
  writeReport(out, "%s", significanceStars(sortedNull, observedRatio));
}

}  // namespace

void individualAncestryTests(const AnalysisSettings& settings, const OutputChannels& out, const GenotypeData& data,
                             const PopulationCounts& counts, ReplicateArrays& arrays, PowerMatrix& power,
                             UniformRandom& rng) {
  writeReport(out, "\n Individual     Sample     Source  MixGen  ObsRatio    Alpha      Power*  Markers");
  for (std::int32_t s = 0; s < settings.generations; ++s) {
    for (std::int32_t g = 0; g < data.nPopulations; ++g) {
      writeProgress(out, "\n Generation %d, population %d ... \n", s, g);
      for (const std::int32_t i : counts.popMembers[static_cast<std::size_t>(g)]) {
        writeReport(out, "\n");
        writeProgress(out, "\n ... individual %10.8s ... \n", nameOf(data.individualNames, i + 1));
        for (std::int32_t gg = 0; gg < data.nPopulations; ++gg) {
          if (gg == g) continue;
          runIndividualTest(settings, out, data, counts, arrays, power, rng, TestCase{s, g, i, gg});
        }
      }
    }
  }
}

}  // namespace ostrel
