/*
 * Supplies an engine whose two phases feed stored test outcomes to the report instead of drawing
 * random numbers. Both phases rebuild the schedule from the answers and data, and a test's
 * position in it is the index of its outcome in `work.given`. The pair phase fills the power
 * matrix; the individual phase fills rows. A stored DrawFailure ends its phase at once and is
 * handed back as the phase's result.
 */
#include "run/merge_replay.h"

#include <variant>

#include "analysis/pairwise_power.h"
#include "analysis/schedule.h"

namespace ostrel {
namespace {

// The part's outcome of test `index`; none where no part holds one, which
// happens only after a failed test, and the replay has stopped there.
const ShardTestResult* givenOutcome(const ShardWork& work, std::size_t index) {
  return index < work.given.size() ? work.given[index] : nullptr;
}

PhaseEnd replayPairTests(const ShardWork& work, const RunAnswers& answers, const ReportSink& report,
                         const GenotypeData& data, const PopulationCounts& counts, PowerMatrix& power) {
  // A false return ends the phase without a failure, before a schedule is built.
  if (!beginPairTests(answers, report, data, counts, power)) return std::nullopt;
  const std::int32_t classes = classesToTest(answers);
  const TestSchedule schedule = scheduleTests(answers, data, counts);
  // Pair tests come first in the schedule; the entries from firstIndividualTest on belong to the
  // other phase.
  for (std::size_t t = 0; t < schedule.firstIndividualTest; ++t) {
    const ScheduledTest& test = schedule.tests[t];
    report.pairTestBegin(test.first, test.second, test.generationClass);
    TestPowers powers;
    if (const ShardTestResult* given = givenOutcome(work, t)) {
      // Leaves before the powers are recorded or testDone is told, so a failed test is begun in
      // the report but never counted as done.
      if (const auto* failure = std::get_if<DrawFailure>(&given->outcome)) return *failure;
      if (const auto* pair = std::get_if<PairTestResult>(&given->outcome)) powers = powersOfResult(*pair);
    }
    recordTestPowers(power, test.first, test.second, test.generationClass, powers);
    report.pairTestFound(test.first, test.second, test.generationClass, powers);
    report.testDone(test.draws);
    // Told once per unordered pair, after its last class: with 3 classes, populations 0 and 1
    // report it at class 2 for (0, 1) and not for (1, 0).
    if (test.generationClass == classes - 1 && test.first < test.second) {
      report.sharedMarkers(test.first, test.second, sharedMarkers(data, counts, test.first, test.second));
    }
  }
  return std::nullopt;
}

PhaseEnd replayIndividualTests(const ShardWork& work, const RunAnswers& answers, const ReportSink& report,
                               const GenotypeData& data, const PopulationCounts& counts, IndividualResults* rows) {
  checkRunAnswers(answers);
  report.individualTestsBegin();
  const std::int32_t populations = data.nPopulations;
  // The phase's beginning is already told by now, so a run with no classes or no populations still
  // reports it.
  if (classesToTest(answers) == 0 || populations == 0) return std::nullopt;
  const TestSchedule schedule = scheduleTests(answers, data, counts);
  for (std::int32_t s = 0; s < schedule.classes; ++s) {
    for (std::int32_t g = 0; g < populations; ++g) {
      report.sampleGroupBegin(s, g);
      const std::vector<std::int32_t>& members = counts.popMembers[static_cast<std::size_t>(g)];
      for (std::size_t n = 0; n < members.size(); ++n) {
        report.individualBegin(members[n]);
        for (std::int32_t gg = 0; gg < populations; ++gg) {
          // Members are not tested against their own population: with 3 populations, those of
          // population 1 get rows for 0 and 2.
          if (gg == g) continue;
          // Here the loops set the order of the report and the index is looked up, so `n` must be
          // the position within the population, not the individual's own number.
          const std::size_t t = individualTestIndex(schedule, s, g, n, gg);
          IndividualRow row;
          if (const ShardTestResult* given = givenOutcome(work, t)) {
            if (const auto* failure = std::get_if<DrawFailure>(&given->outcome)) return *failure;
            if (const auto* individual = std::get_if<IndividualTestResult>(&given->outcome)) {
              row = rowOfResult(*individual, answers.replications);
            }
          }
          const IndividualTest test{s, g, members[n], gg};
          report.individualRow(test, row);
          // `rows` may be null when the caller keeps no results; the report gets the row either
          // way.
          if (rows != nullptr) rows->push_back(IndividualResult{test, row});
          report.testDone(schedule.tests[t].draws);
        }
      }
    }
  }
  return std::nullopt;
}

}  // namespace

AnalysisEngine replayEngine(const ShardWork& work) {
  AnalysisEngine replay;
  // The tuning and the random generator go unnamed in both phases because nothing is drawn, so the
  // generator's state stays as it was.
  replay.pairwise = [&work](const RunAnswers& answers, const EngineTuning&, const ReportSink& report,
                            const GenotypeData& data, const PopulationCounts& counts, PowerMatrix& power,
                            UniformRandom&) { return replayPairTests(work, answers, report, data, counts, power); };
  replay.individual = [&work](const RunAnswers& answers, const EngineTuning&, const ReportSink& report,
                              const GenotypeData& data, const PopulationCounts& counts, UniformRandom&,
                              IndividualResults* rows) {
    return replayIndividualTests(work, answers, report, data, counts, rows);
  };
  return replay;
}

}  // namespace ostrel
