/*
 * Runs the pair tests and the individual tests by direct simulation, one scheduled test after
 * another. Both entry points take their tests from the same schedule, give each one its source of
 * random numbers and hand it to a runner. The runner sums log ratios per replicate over the usable
 * markers, sorts the sums and turns them into critical values, tail fractions and powers for the
 * report. One set of replicate arrays serves all tests of a phase, so each runner resets it first.
 * On the exact stream the order of draws decides the result, so loops and draws must not be
 * reordered. A failed draw ends the phase at once.
 */
#include "oracle/straightforward_engine.h"

#include "analysis/marker_pair.h"
#include "analysis/replicate_arrays.h"
#include "analysis/schedule.h"
#include "model/genotype_model.h"
#include "model/genotype_simulation.h"
#include "model/independent_streams.h"
#include "model/log_ratio.h"

namespace ostrel::oracle {
namespace {

// The numbers one test draws: the next of the run's one exact stream, or
// the lane of its independent stream at (marker step, replicate).
struct TestNumbers {
  const RunAnswers& answers;
  // Held by reference, so a copy of this struct passed by value still advances the run's one
  // generator.
  UniformRandom& rng;
  IndependentStream stream;
  double next(std::uint32_t markerStep, std::uint32_t replicate, int lane) {
    if (answers.streams == RandomStreams::kExact) return uniformRandom(rng);
    // Takes the midpoint of the word's interval, (w + 0.5) / 2^32, which keeps u strictly between
    // 0 and 1: word 0 gives 2^-33 and word 2^32 - 1 gives 1 - 2^-33.
    return stream.words(markerStep, replicate)[static_cast<std::size_t>(lane)] * 0x1p-32 + 0x1p-33;
  }
};

// Seed, phase and test index together select the independent stream, so there a test's numbers do
// not depend on the tests run before it. Only the low 32 bits of the seed take part.
TestNumbers numbersOf(const RunAnswers& answers, UniformRandom& rng, StreamPhase phase, std::size_t test) {
  return TestNumbers{answers, rng, IndependentStream(static_cast<std::uint32_t>(answers.seed), phase, test)};
}

// One genotype from the pure distribution of one population, or the failure.
bool drawPure(double u, const std::int32_t* counts, std::int32_t k, std::int32_t n, Genotype& g, PhaseEnd& end) {
  DrawFailure failure;
  if (findPure(u, counts, k, n, g, failure)) return true;
  // Filling the optional is what makes the callers' checks on the phase end true.
  end = failure;
  return false;
}

// The same contract as drawPure, but the genotype comes from the mixture of the pair's two
// populations for the given generation class.
bool drawMixture(double u, const MarkerPair& pair, std::int32_t generationClass, Genotype& g, PhaseEnd& end) {
  DrawFailure failure;
  if (findMixture(u, pair.countsFirst, pair.countsSecond, pair.alleles, generationClass, pair.nFirst, pair.nSecond, g,
                  failure)) {
    return true;
  }
  end = failure;
  return false;
}

// Each replicate draws three genotypes per shared marker: from population i for both null sums,
// from j for the pure alternative, and from the mixture for the mixed alternative. Power is the
// tail fraction of an alternative at the critical value of its null. Results are recorded and
// reported only if every draw succeeded.
PhaseEnd runPairTest(const RunAnswers& answers, const ReportSink& report, const GenotypeData& data,
                     const PopulationCounts& counts, ReplicateArrays& arrays, PowerMatrix& power, TestNumbers numbers,
                     std::int32_t i, std::int32_t j, std::int32_t k) {
  PhaseEnd end;
  const double weight = mixWeight(k);
  // Replicates are the outer loop and markers the inner one, the reverse of runIndividualTest. On
  // the exact stream this nesting fixes which number serves which draw.
  for (std::int32_t r = 0; r < answers.replications; ++r) {
    const auto rr = static_cast<std::size_t>(r);
    arrays.llrPureNull[rr] = 0.0;
    arrays.llrPureAlt[rr] = 0.0;
    arrays.llrMixNull[rr] = 0.0;
    arrays.llrMixAlt[rr] = 0.0;
    std::uint32_t step = 0;
    for (std::int32_t m = 0; m < data.nMarkers; ++m) {
      const std::size_t im = popMarker(counts, i, m);
      const std::size_t jm = popMarker(counts, j, m);
      // A skipped marker draws nothing and does not advance the step: if only markers 0 and 2 have
      // data in both populations, they use steps 0 and 1.
      if (!counts.hasData[im] || !counts.hasData[jm]) continue;
      const MarkerPair pair = markerPair(data, counts, i, j, m);
      const auto rep = static_cast<std::uint32_t>(r);

      Genotype g;
      if (!drawPure(numbers.next(step, rep, 0), pair.countsFirst, pair.alleles, pair.nFirst, g, end)) return end;
      double pi = pureFirst(pair, g);
      double pj = pureSecond(pair, g);
      // A genotype with probability zero in the denominator adds nothing to the sum.
      if (pj > 0.0) arrays.llrPureNull[rr] += logRatio(pi, pj);
      double mix = mixtureOf(pair, g, pi, weight);
      if (mix > 0.0) arrays.llrMixNull[rr] += logRatio(pi, mix);

      if (!drawPure(numbers.next(step, rep, 1), pair.countsSecond, pair.alleles, pair.nSecond, g, end)) return end;
      pi = pureFirst(pair, g);
      pj = pureSecond(pair, g);
      if (pj > 0.0) arrays.llrPureAlt[rr] += logRatio(pi, pj);

      // Drawn for class 0 too, although its sums are read only for k >= 1. Leaving it out would
      // shift every later number of the exact stream.
      if (!drawMixture(numbers.next(step, rep, 2), pair, k, g, end)) return end;
      pi = pureFirst(pair, g);
      mix = mixtureOf(pair, g, pi, weight);
      if (mix > 0.0) arrays.llrMixAlt[rr] += logRatio(pi, mix);
      ++step;
    }
  }
  // Must follow the last addition: sorting breaks the link between a slot and its replicate, and
  // the critical values are read from sorted arrays.
  sortReplicates(arrays);
  TestPowers powers;
  if (k >= 1) {
    powers.mixtureCritical = criticalValueOfSorted(arrays.llrMixNull, answers.levelDivisor);
    powers.mixture = tailFraction(arrays.llrMixAlt, powers.mixtureCritical);
  }
  powers.pureCritical = criticalValueOfSorted(arrays.llrPureNull, answers.levelDivisor);
  powers.pure = tailFraction(arrays.llrPureAlt, powers.pureCritical);
  recordTestPowers(power, i, j, k, powers);
  report.pairTestFound(i, j, k, powers);
  return end;
}

// Compares the individual's observed log ratio with simulated ones. The simulated sums cover
// exactly the markers that enter the observed sum, so the two are on the same scale.
PhaseEnd runIndividualTest(const RunAnswers& answers, const ReportSink& report, const GenotypeData& data,
                           const PopulationCounts& counts, ReplicateArrays& arrays, TestNumbers numbers,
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
  // Cleared once before the marker loop, because each marker adds to the sums of all replicates.
  clearReplicates(arrays);

  for (std::int32_t m = 0; m < data.nMarkers; ++m) {
    const std::size_t ggm = popMarker(counts, gg, m);
    if (!isTyped(data, test.individual, m) || !counts.hasData[ggm]) continue;
    ++markers;
    const MarkerPair pair = markerPair(data, counts, g, gg, m);

    const Genotype observed = genotypeAt(data, test.individual, m);
    const double observedG = pureFirst(pair, observed);
    obsPure += logRatio(observedG, pureSecond(pair, observed));
    if (mixtureClass) obsMix += logRatio(observedG, mixtureOf(pair, observed, observedG, weight));

    // The counter already includes this marker, so the third marker used gets step 2.
    const auto step = static_cast<std::uint32_t>(markers - 1);
    for (std::int32_t r = 0; r < answers.replications; ++r) {
      const auto rr = static_cast<std::size_t>(r);
      const auto rep = static_cast<std::uint32_t>(r);
      Genotype x;
      if (!drawPure(numbers.next(step, rep, 0), pair.countsFirst, pair.alleles, pair.nFirst, x, end)) return end;
      double pg = pureFirst(pair, x);
      // Here the guard is on the probability in the sample population, the numerator, whereas
      // runPairTest checks the denominator.
      if (pg > 0.0) {
        arrays.llrPureNull[rr] += logRatio(pg, pureSecond(pair, x));
        if (mixtureClass) arrays.llrMixNull[rr] += logRatio(pg, mixtureOf(pair, x, pg, weight));
      }
      if (!drawPure(numbers.next(step, rep, 1), pair.countsSecond, pair.alleles, pair.nSecond, x, end)) return end;
      pg = pureFirst(pair, x);
      if (pg > 0.0) arrays.llrPureAlt[rr] += logRatio(pg, pureSecond(pair, x));
      // Class 0 takes two numbers per marker and replicate, higher classes three; runPairTest
      // takes three for every class.
      if (mixtureClass) {
        if (!drawMixture(numbers.next(step, rep, 2), pair, s, x, end)) return end;
        pg = pureFirst(pair, x);
        if (pg > 0.0) arrays.llrMixAlt[rr] += logRatio(pg, mixtureOf(pair, x, pg, weight));
      }
    }
  }

  sortReplicates(arrays);
  TestPowers powers;
  double alphaPure = tailFraction(arrays.llrPureNull, obsPure);
  double alphaMix = 1.0;
  powers.pure = tailFraction(arrays.llrPureAlt, criticalValueOfSorted(arrays.llrPureNull, answers.levelDivisor));
  if (mixtureClass) {
    alphaMix = tailFraction(arrays.llrMixNull, obsMix);
    powers.mixture = tailFraction(arrays.llrMixAlt, criticalValueOfSorted(arrays.llrMixNull, answers.levelDivisor));
  }

  // Classes from 1 up report the mixture figures, class 0 the pure ones; the stars must use the
  // null array that belongs to the chosen ratio.
  IndividualRow row;
  row.observedRatio = mixtureClass ? obsMix : obsPure;
  row.tailFraction = mixtureClass ? alphaMix : alphaPure;
  row.power = mixtureClass ? powers.mixture : powers.pure;
  row.markers = markers;
  row.stars = significanceStars(mixtureClass ? arrays.llrMixNull : arrays.llrPureNull, row.observedRatio);
  report.individualRow(test, row);
  // A null pointer means that the caller wants the report only.
  if (rows != nullptr) rows->push_back(IndividualResult{test, row});
  return end;
}

}  // namespace

PhaseEnd pairwisePowerStraightforward(const RunAnswers& answers, const EngineTuning& /*tuning: one thread, one way*/,
                                      const ReportSink& report, const GenotypeData& data,
                                      const PopulationCounts& counts, PowerMatrix& power, UniformRandom& rng) {
  ReplicateArrays arrays;
  allocateReplicateArrays(arrays, answers.replications);
  report.pairTestsBegin();
  const TestSchedule schedule = scheduleTests(answers, data, counts);
  for (std::size_t t = 0; t < schedule.firstIndividualTest; ++t) {
    const ScheduledTest& test = schedule.tests[t];
    report.pairTestBegin(test.first, test.second, test.generationClass);
    const TestNumbers numbers = numbersOf(answers, rng, StreamPhase::kPairTests, t);
    if (PhaseEnd end = runPairTest(answers, report, data, counts, arrays, power, numbers, test.first, test.second,
                                   test.generationClass)) {
      return end;
    }
    // Shared markers do not depend on direction or class, so they are reported once per pair,
    // after its last class. With two classes, test (0, 1) of class 1 reports them and (1, 0) does
    // not.
    const bool lastClass = test.generationClass == schedule.classes - 1;
    if (lastClass && test.first < test.second) {
      report.sharedMarkers(test.first, test.second, sharedMarkers(data, counts, test.first, test.second));
    }
  }
  // Without classes the loop above never reaches a last class, so the shared markers are reported
  // here.
  if (schedule.classes == 0) {
    for (std::int32_t i = 0; i < data.nPopulations; ++i) {
      for (std::int32_t j = i + 1; j < data.nPopulations; ++j)
        report.sharedMarkers(i, j, sharedMarkers(data, counts, i, j));
    }
  }
  return std::nullopt;
}

PhaseEnd individualTestsStraightforward(const RunAnswers& answers, const EngineTuning& /*tuning: one thread, one way*/,
                                        const ReportSink& report, const GenotypeData& data,
                                        const PopulationCounts& counts, UniformRandom& rng, IndividualResults* rows) {
  ReplicateArrays arrays;
  allocateReplicateArrays(arrays, answers.replications);
  report.individualTestsBegin();
  const TestSchedule schedule = scheduleTests(answers, data, counts);
  // Progress lines open every (class, sample population) and every member,
  // also where a population has no members or there is no other population.
  for (std::int32_t s = 0; s < schedule.classes; ++s) {
    for (std::int32_t g = 0; g < data.nPopulations; ++g) {
      report.sampleGroupBegin(s, g);
      const std::vector<std::int32_t>& members = counts.popMembers[static_cast<std::size_t>(g)];
      for (std::size_t n = 0; n < members.size(); ++n) {
        report.individualBegin(members[n]);
        for (std::int32_t gg = 0; gg < data.nPopulations; ++gg) {
          if (gg == g) continue;
          // The loops follow the order of the report, so the schedule position is looked up rather
          // than counted; it also selects the independent stream.
          const std::size_t t = individualTestIndex(schedule, s, g, n, gg);
          const ScheduledTest& scheduled = schedule.tests[t];
          // In a scheduled individual test, first is the sample population and second the source.
          const IndividualTest test{scheduled.generationClass, scheduled.first, scheduled.individual, scheduled.second};
          const TestNumbers numbers = numbersOf(answers, rng, StreamPhase::kIndividualTests, t);
          if (PhaseEnd end = runIndividualTest(answers, report, data, counts, arrays, numbers, test, rows)) return end;
        }
      }
    }
  }
  return std::nullopt;
}

}  // namespace ostrel::oracle
