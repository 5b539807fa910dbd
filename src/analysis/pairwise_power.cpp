#include "analysis/pairwise_power.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <variant>
#include <vector>

#include "analysis/draw_counts.h"
#include "analysis/handed_words.h"
#include "analysis/ordered_groups.h"
#include "analysis/pair_tables.h"
#include "analysis/population_tables.h"
#include "analysis/replicate_arrays.h"
#include "analysis/replicate_draws.h"
#include "analysis/schedule.h"
#include "analysis/stream_walk.h"
#include "model/draw_kernels.h"
#include "model/genotype_model.h"
#include "model/genotype_simulation.h"
#include "model/independent_streams.h"
#include "model/log_ratio.h"
#include "util/task_pool.h"

namespace ostrel {
namespace {

struct PairTestOutcome {
  bool failed = false;
  DrawFailure failure;
  TestPowers powers;
};

// How many generator words a pair test keeps at hand: the words of that many
// replicates are drawn first, in stream order, and then read marker by marker,
// so each marker's tables are read into cache once for all of them.
constexpr std::size_t kWordsAtHand = std::size_t{1} << 17;
// The independent streams compute their numbers marker by marker, for
// stretches of this many replicates: the words of one marker stay in the
// nearest cache, and a test of a few hundred replicates reads each marker's
// tables once.
constexpr std::size_t kIndependentStretch = 2048;

// The first failed draw of a test, by its place: (replicate, marker, draw),
// which is also its place in the exact stream.
struct FirstFailure {
  std::size_t position = SIZE_MAX;
  DrawFailure failure;
  void note(std::size_t at, const DrawFailure& what) {
    if (at < position) {
      position = at;
      failure = what;
    }
  }
};

// The replicates [firstReplicate, firstReplicate + count) at marker `mi` from
// the tables; `numbersOf(b)` gives the numbers of replicate firstReplicate + b
// there. Class 0 forms no mixture sums: they would never be read. Its third
// number still draws from the first population's enumeration, which can fail.
template <typename Draw, typename Numbers>
void markerFromTables(const MarkerDraws& at, bool mixtureClass, Numbers numbersOf, std::size_t count,
                      const ReplicateSums& sums, std::size_t firstReplicate, std::size_t perReplicate,
                      std::size_t markerOffset, FirstFailure& firstFailure) {
  const Draw drawFrom;
  const LoopTables tables = loopTablesOf(at);
  const ReplicateSums stretch{sums.pureNull + firstReplicate, sums.pureAlt + firstReplicate,
                              sums.mixNull + firstReplicate, sums.mixAlt + firstReplicate};
  for (std::size_t b = 0; b < count; ++b) {
    const auto u = numbersOf(b);
    FailedDraw failed = mixtureClass ? drawReplicate<true>(drawFrom, tables, u, stretch, b)
                                     : drawReplicate<false>(drawFrom, tables, u, stretch, b);
    if (failed == FailedDraw::kNone && !mixtureClass && !(numberOf(u.mixture) < tables.first.total)) {
      failed = FailedDraw::kMixture;
    }
    if (failed != FailedDraw::kNone) [[unlikely]] {
      const std::size_t position = (firstReplicate + b) * perReplicate + markerOffset;
      firstFailure.note(position + static_cast<std::size_t>(failed) - 1, failureOf(failed, at, u));
    }
  }
}

// markerFromTables drawn the fastest way this processor and the marker's
// guides allow.
template <typename Numbers>
void markerOneByOne(DrawKernel kernel, const MarkerDraws& at, bool mixtureClass, Numbers numbersOf, std::size_t count,
                    const ReplicateSums& sums, std::size_t firstReplicate, std::size_t perReplicate,
                    std::size_t markerOffset, FirstFailure& firstFailure) {
  withDraw(kernel, at.first.shift, [&](auto draw) {
    markerFromTables<decltype(draw)>(at, mixtureClass, numbersOf, count, sums, firstReplicate, perReplicate,
                                     markerOffset, firstFailure);
  });
}

// The same replicates from words laid out lane by lane (lanes[l * side + b]),
// each table's draws together (addWordDrawnTerms). False when a draw fails:
// the caller then draws the stretch one replicate after the other, which
// notes where; the sums of a failed test are never read.
bool markerFromTablesInLanes(DrawKernel kernel, const MarkerDraws& at, bool mixtureClass, const std::uint32_t* lanes,
                             std::size_t side, std::size_t count, const ReplicateSums& sums,
                             std::size_t firstReplicate) {
  const std::uint32_t* first = lanes;
  const std::uint32_t* second = lanes + side;
  const std::uint32_t* mixture = lanes + 2 * side;
  if (!mixtureClass) {
    // Class 0 draws nothing with its third number, which still must lie below
    // the first population's total, as its enumeration would find: every word
    // below the first table's limit does.
    for (std::size_t b = 0; b < count; ++b) {
      if (mixture[b] >= at.firstWords.limit && !(uniformFromPhiloxWord(mixture[b]) < at.first.total)) return false;
    }
    return addWordDrawnTerms(at.first, at.firstWords, first, count,
                             TermSums{at.pureTerm, sums.pureNull + firstReplicate}, kernel) &&
           addWordDrawnTerms(at.second, at.secondWords, second, count,
                             TermSums{at.pureTerm, sums.pureAlt + firstReplicate}, kernel);
  }
  return addWordDrawnTerms(
             at.first, at.firstWords, first, count,
             TermSums{at.pureTerm, sums.pureNull + firstReplicate, at.mixtureTerm, sums.mixNull + firstReplicate},
             kernel) &&
         addWordDrawnTerms(at.second, at.secondWords, second, count,
                           TermSums{at.pureTerm, sums.pureAlt + firstReplicate}, kernel) &&
         addWordDrawnTerms(at.mixture, at.mixtureWords, mixture, count,
                           TermSums{at.mixtureTerm, sums.mixAlt + firstReplicate}, kernel);
}

// The replicates [first, first + count) of a pair test, marker by marker, from
// the tables where a marker has them; `numbersOf(b, mi)` gives the numbers of
// replicate first + b at marker mi, after `wordsForMarker(mi)` has been
// called, which returns their words lane by lane (`side` apart) where it has
// them so and the marker has word thresholds, or null. Notes the first failed draw.
template <typename WordsForMarker, typename Numbers>
void replicateStretch(DrawKernel kernel, const std::vector<MarkerDraws>& markers, std::int32_t k,
                      WordsForMarker wordsForMarker, Numbers numbersOf, std::size_t side, std::size_t first,
                      std::size_t count, const ReplicateSums& sums, FirstFailure& firstFailure) {
  const bool mixtureClass = k >= 1;
  const double weight = mixWeight(k);
  const std::size_t perReplicate = 3 * markers.size();
  for (std::size_t mi = 0; mi < markers.size(); ++mi) {
    const MarkerDraws& at = markers[mi];
    if (mi + 1 < markers.size()) prefetchMarkerDraws(markers[mi + 1], mixtureClass);
    const std::uint32_t* lanes = wordsForMarker(mi);
    if (at.hasTables && lanes != nullptr && at.hasWords &&
        markerFromTablesInLanes(kernel, at, mixtureClass, lanes, side, count, sums, first)) {
      continue;
    }
    if (at.hasTables) {
      const auto numbersHere = [&](std::size_t b) { return numbersOf(b, mi); };
      markerOneByOne(kernel, at, mixtureClass, numbersHere, count, sums, first, perReplicate, 3 * mi, firstFailure);
      continue;
    }
    const EnumeratedTest test{TermGuard::kDivisorPositive, k, weight, true, true};
    for (std::size_t b = 0; b < count; ++b) {
      DrawFailure failure;
      const FailedDraw failed = replicateByEnumeration(at.pair, test, numbersOf(b, mi), sums, first + b, failure);
      if (failed != FailedDraw::kNone) {
        firstFailure.note((first + b) * perReplicate + 3 * mi + static_cast<std::size_t>(failed) - 1, failure);
      }
    }
  }
}

// The powers of a finished pair test, and the critical values they were read at.
TestPowers decidePairTest(const RunAnswers& answers, bool mixtureClass, ReplicateArrays& arrays) {
  TestPowers powers;
  if (mixtureClass) {
    powers.mixtureCritical = criticalValueBySelection(arrays.llrMixNull, answers.levelDivisor);
    powers.mixture = tailFractionOf(arrays.llrMixAlt, powers.mixtureCritical);
  }
  powers.pureCritical = criticalValueBySelection(arrays.llrPureNull, answers.levelDivisor);
  powers.pure = tailFractionOf(arrays.llrPureAlt, powers.pureCritical);
  return powers;
}

// Where a pair test of the exact stream takes its words from: the generator,
// walked stretch after stretch into a buffer as the test goes (and left where
// the test ends, unless a draw fails), or every word of the test, walked
// already by the thread that walks the stream.
struct PairTestWords {
  UniformRandom* rng = nullptr;
  const std::int32_t* handed = nullptr;
};

// One pair test of the exact stream. The words of several replicates are
// taken first, in stream order, then read marker by marker.
PairTestOutcome runExactPairTest(const RunAnswers& answers, const EngineTuning& tuning,
                                 const std::vector<MarkerDraws>& markers, std::int32_t k, PairTestWords from,
                                 ReplicateArrays& arrays, std::vector<std::int32_t>& words) {
  PairTestOutcome outcome;
  const std::size_t replications = static_cast<std::size_t>(answers.replications);
  const std::size_t perReplicate = 3 * markers.size();
  const ReplicateSums sums = sumsOf(arrays);
  clearReplicates(arrays);
  const std::size_t side =
      perReplicate == 0 ? replications : std::clamp<std::size_t>(kWordsAtHand / perReplicate, 1, replications);
  words.resize(side * perReplicate);

  for (std::size_t first = 0; first < replications && perReplicate > 0; first += side) {
    const std::size_t count = std::min(side, replications - first);
    if (from.rng != nullptr) {
      walkWords(*from.rng, words.data(), count * perReplicate);
    } else {
      // The words lie in memory, written past the cache: read in order, they
      // come fast, where the draws' reads, a replicate's length apart, waited.
      std::copy_n(from.handed + first * perReplicate, count * perReplicate, words.data());
    }
    const std::int32_t* stretch = words.data();
    const auto numbersOf = [&](std::size_t b, std::size_t mi) {
      const std::int32_t* word = stretch + b * perReplicate + 3 * mi;
      return MarkerStreamNumbers{streamNumberFromWord(word[0]), streamNumberFromWord(word[1]),
                                 streamNumberFromWord(word[2])};
    };
    FirstFailure firstFailure;
    replicateStretch(
        tuning.drawKernel, markers, k, [](std::size_t) -> const std::uint32_t* { return nullptr; }, numbersOf, side,
        first, count, sums, firstFailure);
    if (firstFailure.position != SIZE_MAX) {
      outcome.failed = true;
      outcome.failure = firstFailure.failure;
      return outcome;
    }
  }
  outcome.powers = decidePairTest(answers, k >= 1, arrays);
  return outcome;
}

// The replicates [begin, end) of a pair test from its independent stream,
// into its own arrays. Stops at the stretch holding the first failed draw.
void runIndependentReplicates(DrawKernel kernel, const std::vector<MarkerDraws>& markers, std::int32_t k,
                              const IndependentStream& stream, std::size_t begin, std::size_t end,
                              ReplicateArrays& arrays, std::vector<std::uint32_t>& words, FirstFailure& firstFailure) {
  const ReplicateSums sums = sumsOf(arrays);
  for (double* sum : {sums.pureNull, sums.pureAlt, sums.mixNull, sums.mixAlt}) std::fill(sum + begin, sum + end, 0.0);
  if (markers.empty()) return;
  const std::size_t side = kIndependentStretch;
  words.resize(3 * side);
  // Lane l of replicate first + b at the current marker sits at words[l * side + b].
  for (std::size_t first = begin; first < end; first += side) {
    const std::size_t count = std::min(side, end - first);
    const auto wordsForMarker = [&](std::size_t mi) -> const std::uint32_t* {
      replicateWords(stream, static_cast<std::uint32_t>(mi), static_cast<std::uint32_t>(first), count,
                     WordLanes{words.data(), words.data() + side, words.data() + 2 * side});
      return words.data();
    };
    const auto numbersOf = [&](std::size_t b, std::size_t) {
      const std::uint32_t* at = words.data() + b;
      return MarkerNumbers{uniformFromPhiloxWord(at[0]), uniformFromPhiloxWord(at[side]),
                           uniformFromPhiloxWord(at[2 * side])};
    };
    replicateStretch(kernel, markers, k, wordsForMarker, numbersOf, side, first, count, sums, firstFailure);
    if (firstFailure.position != SIZE_MAX) return;
  }
}

// The tests of one pair (first, second), every class, in schedule order.
struct PairGroup {
  std::int32_t first = 0;
  std::int32_t second = 0;
  std::size_t firstTest = 0;              // schedule index of class 0
  std::vector<UniformRandom> starts;      // exact: [class]
  WordBuffer words;                       // exact, handed over: every class's words in stream order (and more)
  std::vector<PairTestOutcome> outcomes;  // exact: [class]
  std::size_t chunks = 0;                 // independent: replicate ranges per test
  std::vector<ReplicateArrays> arrays;    // independent: [class]
  std::vector<FirstFailure> failures;     // independent: [class * chunks + chunk]
};

// What a worker reuses from one task to the next.
struct PairScratch {
  PairTables pair;
  ReplicateArrays arrays;
  std::vector<MarkerDraws> markers;
  std::vector<std::int32_t> words;
  std::vector<std::uint32_t> independentWords;
};

// The tables of (first, second, k) and the draws of every marker both have data
// for; the pure terms of classes after the first are those already built.
void prepareMarkers(const GenotypeData& data, const PopulationCounts& counts, const PopulationTables& tables,
                    std::int32_t first, std::int32_t second, std::int32_t k, PairScratch& scratch,
                    bool reusePureTerms) {
  buildPairTables(data, counts, tables, first, second, k, TermGuard::kDivisorPositive, reusePureTerms, scratch.pair);
  collectMarkerDraws(data, counts, tables, scratch.pair, scratch.markers);
}

// Exact: all classes of the pair, each from its own starting state, or, when
// `rng` is given (one thread), from the run's generator as it goes; stops at
// the first failed test, as the run would.
void runExactPairTests(const RunAnswers& answers, const EngineTuning& tuning, const GenotypeData& data,
                       const PopulationCounts& counts, const PopulationTables& tables, PairGroup& group,
                       std::int32_t classes, PairScratch& scratch, UniformRandom* rng) {
  if (scratch.arrays.llrPureNull.size() != static_cast<std::size_t>(answers.replications)) {
    allocateReplicateArrays(scratch.arrays, answers.replications);
  }
  std::size_t handedAt = 0;  // the class's first word among those handed over
  for (std::int32_t k = 0; k < classes; ++k) {
    const auto kk = static_cast<std::size_t>(k);
    prepareMarkers(data, counts, tables, group.first, group.second, k, scratch, k > 0);
    if (!group.words.empty()) {
      group.outcomes[kk] =
          runExactPairTest(answers, tuning, scratch.markers, k, PairTestWords{nullptr, group.words.data() + handedAt},
                           scratch.arrays, scratch.words);
      handedAt += pairTestDraws(answers, static_cast<std::int32_t>(scratch.markers.size()));
    } else {
      UniformRandom start = rng != nullptr ? *rng : group.starts[kk];
      group.outcomes[kk] = runExactPairTest(answers, tuning, scratch.markers, k, PairTestWords{&start, nullptr},
                                            scratch.arrays, scratch.words);
      if (rng != nullptr) *rng = start;
    }
    if (group.outcomes[kk].failed) return;
  }
}

// Independent: replicate range `chunk` of every class of the pair.
void runIndependentPairChunk(const RunAnswers& answers, const EngineTuning& tuning, const GenotypeData& data,
                             const PopulationCounts& counts, const PopulationTables& tables, PairGroup& group,
                             std::int32_t classes, std::size_t chunk, PairScratch& scratch) {
  const auto replications = static_cast<std::size_t>(answers.replications);
  const auto perTask = static_cast<std::size_t>(std::max(tuning.replicatesPerTask, 1));
  const std::size_t begin = chunk * perTask;
  const std::size_t end = std::min(begin + perTask, replications);
  bool pureTermsBuilt = false;  // a share of the run's tests may leave out classes of the pair
  for (std::int32_t k = 0; k < classes; ++k) {
    const auto kk = static_cast<std::size_t>(k);
    if (!computesTest(tuning, group.firstTest + kk)) continue;
    prepareMarkers(data, counts, tables, group.first, group.second, k, scratch, pureTermsBuilt);
    pureTermsBuilt = true;
    const IndependentStream stream(static_cast<std::uint32_t>(answers.seed), StreamPhase::kPairTests,
                                   group.firstTest + kk);
    runIndependentReplicates(tuning.drawKernel, scratch.markers, k, stream, begin, end, group.arrays[kk],
                             scratch.independentWords, group.failures[kk * group.chunks + chunk]);
  }
}

// What the pair phase holds while it runs.
struct PairPhaseState {
  const TestSchedule* schedule = nullptr;
  std::vector<std::unique_ptr<PairGroup>> groups;  // one per ordered pair, in schedule order
  PairScratch walker;                              // the tests run here as the stream is walked
  std::uint64_t streamEnd = 0;                     // the exact stream's offset at the phase's end
  StreamWalk walk;                                 // the exact stream's
};

// Hands the tests of the pair with place `index` to the pool. The exact
// stream's numbers reach them as the walk's rule says (howNumbersReach): they
// run here, drawing from the run's generator as it goes, or the group's words
// or the states its tests start from are handed to a task. The independent
// streams need no walk.
void preparePairGroup(const RunAnswers& answers, const EngineTuning& tuning, const GenotypeData& data,
                      const PopulationCounts& counts, const PopulationTables& tables, std::size_t index,
                      UniformRandom& rng, PairPhaseState& phase, std::vector<PairScratch>& scratch, TaskPool& pool,
                      TaskBatch& batch) {
  const TestSchedule& schedule = *phase.schedule;
  const std::int32_t classes = schedule.classes;
  auto group = std::make_unique<PairGroup>();
  group->firstTest = index * static_cast<std::size_t>(classes);
  const ScheduledTest& test = schedule.tests[group->firstTest];
  group->first = test.first;
  group->second = test.second;
  PairGroup* held = group.get();
  phase.groups[index] = std::move(group);
  if (answers.streams == RandomStreams::kExact) {
    held->outcomes.resize(static_cast<std::size_t>(classes));
    std::uint64_t draws = 0;
    for (std::int32_t k = 0; k < classes; ++k)
      draws += schedule.tests[held->firstTest + static_cast<std::size_t>(k)].draws;
    if (phase.walk.stopped) return;  // a test run here failed: the phase ends before this group
    const NumbersReach reach =
        howNumbersReach(tuning, phase.walk, GroupToWalk{draws, phase.streamEnd - test.streamOffset, true});
    if (reach == NumbersReach::kRunHere) {
      runExactPairTests(answers, tuning, data, counts, tables, *held, classes, phase.walker, &rng);
      for (const PairTestOutcome& outcome : held->outcomes) phase.walk.stopped = phase.walk.stopped || outcome.failed;
      return;
    }
    if (reach == NumbersReach::kWordsHandedOver) {
      held->words = handWordsOver(phase.walk, rng, draws);
    } else {
      handStatesOver(phase.walk, rng, schedule.tests.data() + held->firstTest, static_cast<std::size_t>(classes),
                     held->starts);
    }
    pool.submit(batch, [&answers, &tuning, &data, &counts, &tables, &scratch, &phase, held, classes, draws,
                        reach](std::int32_t worker) {
      runExactPairTests(answers, tuning, data, counts, tables, *held, classes,
                        scratch[static_cast<std::size_t>(worker)], nullptr);
      if (reach == NumbersReach::kWordsHandedOver) {
        wordsGivenBack(phase.walk, std::move(held->words));
      } else {
        statesWalked(phase.walk, draws);
      }
    });
    return;
  }
  const auto replications = static_cast<std::size_t>(answers.replications);
  const auto perTask = static_cast<std::size_t>(std::max(tuning.replicatesPerTask, 1));
  held->chunks = (replications + perTask - 1) / perTask;
  held->arrays.resize(static_cast<std::size_t>(classes));
  bool anyComputed = false;
  for (std::int32_t k = 0; k < classes; ++k) {
    if (!computesTest(tuning, held->firstTest + static_cast<std::size_t>(k))) continue;
    allocateReplicateArrays(held->arrays[static_cast<std::size_t>(k)], answers.replications);
    anyComputed = true;
  }
  if (!anyComputed) return;
  held->failures.resize(static_cast<std::size_t>(classes) * held->chunks);
  for (std::size_t chunk = 0; chunk < held->chunks; ++chunk) {
    pool.submit(batch,
                [&answers, &tuning, &data, &counts, &tables, &scratch, held, classes, chunk](std::int32_t worker) {
                  runIndependentPairChunk(answers, tuning, data, counts, tables, *held, classes, chunk,
                                          scratch[static_cast<std::size_t>(worker)]);
                });
  }
}

// The outcome of class k of a finished group: the exact task's, or the
// independent ranges' first failure, else the decision over all replicates.
PairTestOutcome outcomeOf(const RunAnswers& answers, const EngineTuning& tuning, PairGroup& group, std::int32_t k) {
  const auto kk = static_cast<std::size_t>(k);
  if (answers.streams == RandomStreams::kExact) return group.outcomes[kk];
  PairTestOutcome outcome;
  if (!computesTest(tuning, group.firstTest + kk)) return outcome;
  FirstFailure first;
  for (std::size_t chunk = 0; chunk < group.chunks; ++chunk) {
    const FirstFailure& found = group.failures[kk * group.chunks + chunk];
    first.note(found.position, found.failure);
  }
  if (first.position != SIZE_MAX) {
    outcome.failed = true;
    outcome.failure = first.failure;
    return outcome;
  }
  outcome.powers = decidePairTest(answers, k >= 1, group.arrays[kk]);
  group.arrays[kk] = ReplicateArrays{};
  return outcome;
}

// Tells the pair's tests in report order and records their powers; stops at
// a failed test, after it was told to begin.
PhaseEnd emitPairGroup(const RunAnswers& answers, const EngineTuning& tuning, const ReportSink& report,
                       const GenotypeData& data, const PopulationCounts& counts, std::size_t index,
                       PairPhaseState& phase, PowerMatrix& power) {
  PairGroup& group = *phase.groups[index];
  for (std::int32_t k = 0; k < phase.schedule->classes; ++k) {
    report.pairTestBegin(group.first, group.second, k);
    const PairTestOutcome outcome = outcomeOf(answers, tuning, group, k);
    if (outcome.failed) return outcome.failure;
    recordTestPowers(power, group.first, group.second, k, outcome.powers);
    report.pairTestFound(group.first, group.second, k, outcome.powers);
    report.testDone(phase.schedule->tests[group.firstTest + static_cast<std::size_t>(k)].draws);
  }
  if (group.first < group.second) {
    report.sharedMarkers(group.first, group.second, sharedMarkers(data, counts, group.first, group.second));
  }
  phase.groups[index].reset();
  return std::nullopt;
}

// Groups prepared ahead of the one being written: enough to keep the workers
// busy, few enough that the replicate sums of the independent tests in flight
// stay within their budget; every group, when the exact stream's walk runs ahead.
std::int64_t pairWindow(const RunAnswers& answers, const EngineTuning& tuning, std::int32_t classes,
                        std::int32_t workers, std::size_t pairs, bool runsAhead) {
  const std::int64_t busy = 4 * static_cast<std::int64_t>(workers);
  if (runsAhead) return static_cast<std::int64_t>(pairs);
  if (answers.streams == RandomStreams::kExact) return busy;
  const std::int64_t perGroup =
      static_cast<std::int64_t>(classes) * 4 * answers.replications * static_cast<std::int64_t>(sizeof(double));
  return std::clamp<std::int64_t>(tuning.replicateMemoryBudget / std::max<std::int64_t>(perGroup, 1), 1, busy);
}

}  // namespace

bool beginPairTests(const RunAnswers& answers, const ReportSink& report, const GenotypeData& data,
                    const PopulationCounts& counts, const PowerMatrix& power) {
  checkPhasePreconditions(answers, data, power);
  report.pairTestsBegin();
  const std::int32_t populations = data.nPopulations;
  if (populations >= 2 && classesToTest(answers) > 0) return true;
  // No test draws a number; only the markers lines remain.
  for (std::int32_t i = 0; i < populations; ++i) {
    for (std::int32_t j = i + 1; j < populations; ++j) report.sharedMarkers(i, j, sharedMarkers(data, counts, i, j));
  }
  return false;
}

PhaseEnd pairwisePowerAnalysis(const RunAnswers& answers, const EngineTuning& tuning, const ReportSink& report,
                               const GenotypeData& data, const PopulationCounts& counts, PowerMatrix& power,
                               UniformRandom& rng) {
  if (!beginPairTests(answers, report, data, counts, power)) return std::nullopt;
  const std::int32_t classes = classesToTest(answers);

  // Declared before the pool, so that the workers stop before these go.
  const TestSchedule schedule = scheduleTests(answers, data, counts);
  PopulationTables tables;
  PairPhaseState phase;
  phase.schedule = &schedule;
  const std::size_t pairs = schedule.firstIndividualTest / static_cast<std::size_t>(classes);
  phase.groups.resize(pairs);
  const std::int32_t workers = std::max(tuning.threads, 1);
  std::vector<PairScratch> scratch(static_cast<std::size_t>(workers));
  {
    TaskPool builders(workers);  // every thread builds the tables: no walk has begun
    const bool words = drawsFromWords(answers);
    buildPopulationTables(data, counts, planTables(data, workers, tuning.tableMemoryBudget, words), builders, tables,
                          words);
  }
  const bool runsAhead = walkRunsAhead(answers, tuning, schedule.firstIndividualTest);
  TaskPool pool(phasePoolWorkers(tuning, runsAhead));
  beginWalk(phase.walk, static_cast<std::size_t>(classes) * pairTestDraws(answers, data.nMarkers), pool.threads());
  phase.streamEnd = schedule.firstIndividualTest < schedule.tests.size()
                        ? schedule.tests[schedule.firstIndividualTest].streamOffset
                        : schedule.totalDraws;

  return runPhaseInOrder(
      pool, static_cast<std::int64_t>(pairs), pairWindow(answers, tuning, classes, workers, pairs, runsAhead),
      [&](std::int64_t index, TaskBatch& batch) {
        preparePairGroup(answers, tuning, data, counts, tables, static_cast<std::size_t>(index), rng, phase, scratch,
                         pool, batch);
      },
      [&](std::int64_t index) {
        return emitPairGroup(answers, tuning, report, data, counts, static_cast<std::size_t>(index), phase, power);
      });
}

}  // namespace ostrel
