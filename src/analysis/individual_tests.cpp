#include "analysis/individual_tests.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <mutex>
#include <utility>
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
#include "util/invariant.h"
#include "util/task_pool.h"

namespace ostrel {
namespace {

struct IndividualTestOutcome {
  bool failed = false;
  DrawFailure failure;
  TestPowers powers;
  IndividualRow row;
};

// The tests of one class and a run of members of one sample population: each
// member against every other population, indexed [member][source slot]. Large
// populations are cut into several groups (at most tuning.testsPerGroup
// tests each, and at least one member), so that the tests in flight stay few.
struct SampleGroup {
  std::int32_t generationClass = 0;
  std::int32_t sample = 0;
  std::size_t firstMember = 0;
  std::size_t memberCount = 0;
  std::size_t firstTest = 0;          // schedule index of the first member's first source
  std::vector<UniformRandom> starts;  // exact stream only
  std::vector<WordBuffer> handed;     // exact stream: the words of the tests handed over
  std::vector<IndividualTestOutcome> outcomes;
};

// How many replicate sums a block keeps at hand: the tests of that many members
// advance marker by marker together, so each marker's tables are read into
// cache once for all of them.
constexpr std::size_t kSumsAtHand = std::size_t{1} << 15;

// One test between its start and its decision. Its numbers come from its own
// generator state, marker after marker, exactly as if it ran alone (on one
// thread, the run's generator itself), or from its own independent streams.
struct TestInProgress {
  UniformRandom rng;
  std::uint64_t testIndex = 0;  // in the schedule: keys the independent streams
  ReplicateArrays arrays;
  double obsPure = 0.0;
  double obsMix = 0.0;
  std::int32_t used = 0;
  bool failed = false;
  DrawFailure failure;
  const std::int32_t* handed = nullptr;  // exact stream, words handed over: the next of them
};

// The numbers of a stretch of replicates at one marker, lane by lane: the draws
// from the first (sample) population, the second (source), the mixture.
constexpr std::size_t kNumbersAtOnce = 256;
struct NumberStretch {
  std::array<double, kNumbersAtOnce> first;
  std::array<double, kNumbersAtOnce> second;
  std::array<double, kNumbersAtOnce> mixture;
};

// The numbers of the exact stream from the words another thread walked for
// the test, in stream order.
template <bool kMixtureClass>
struct HandedNumbers {
  static constexpr bool kInStretches = false;
  const std::int32_t* next;
  MarkerStreamNumbers operator()(std::int32_t) {
    MarkerStreamNumbers u{};
    u.first = streamNumberFromWord(next[0]);
    u.second = streamNumberFromWord(next[1]);
    if constexpr (kMixtureClass) u.mixture = streamNumberFromWord(next[2]);
    next += kMixtureClass ? 3 : 2;
    return u;
  }
};

// The numbers of the independent streams at one marker step of a test, asked
// for replicate after replicate (computed a block of replicates at a time), or
// a stretch of replicates at once.
class IndependentNumbers {
 public:
  static constexpr bool kInStretches = true;
  IndependentNumbers(const IndependentStream& stream, std::uint32_t markerStep, std::int32_t replications)
      : stream_(stream), markerStep_(markerStep), replications_(static_cast<std::uint32_t>(replications)) {}
  MarkerNumbers operator()(std::int32_t r) {
    const auto replicate = static_cast<std::uint32_t>(r);
    if (replicate - blockStart_ >= kBlock) {
      blockStart_ = replicate;
      replicateWords(stream_, markerStep_, blockStart_, std::min(kBlock, replications_ - blockStart_), lanes());
    }
    const std::uint32_t* at = words_.data() + (replicate - blockStart_);
    return MarkerNumbers{uniformFromPhiloxWord(at[0]), uniformFromPhiloxWord(at[kBlock]),
                         uniformFromPhiloxWord(at[2 * kBlock])};
  }
  // The words of a stretch of replicates, lane by lane, valid until the next call.
  WordLanes words(std::int32_t firstReplicate, std::size_t count) {
    blockStart_ = UINT32_MAX - kBlock;  // the words are overwritten: the next replicate asks anew
    replicateWords(stream_, markerStep_, static_cast<std::uint32_t>(firstReplicate), count, lanes());
    return lanes();
  }
  // Their numbers; the mixture's only where the class draws from a mixture.
  template <bool kMixtureClass>
  static void numbersOfWords(const WordLanes& w, std::size_t count, NumberStretch& u) {
    for (std::size_t n = 0; n < count; ++n) u.first[n] = uniformFromPhiloxWord(w.first[n]);
    for (std::size_t n = 0; n < count; ++n) u.second[n] = uniformFromPhiloxWord(w.second[n]);
    if constexpr (kMixtureClass) {
      for (std::size_t n = 0; n < count; ++n) u.mixture[n] = uniformFromPhiloxWord(w.mixture[n]);
    }
  }

 private:
  static constexpr std::uint32_t kBlock = kNumbersAtOnce;
  WordLanes lanes() { return WordLanes{words_.data(), words_.data() + kBlock, words_.data() + 2 * kBlock}; }
  IndependentStream stream_;
  std::uint32_t markerStep_;
  std::uint32_t replications_;
  std::uint32_t blockStart_ = UINT32_MAX - kBlock;  // no block yet: the first replicate asks for one
  std::array<std::uint32_t, 3 * kBlock> words_;     // written before it is read
};

// A stretch's numbers, asked for replicate after replicate.
template <bool kMixtureClass>
struct StretchNumbers {
  const NumberStretch* u;
  std::int32_t firstReplicate;
  MarkerNumbers operator()(std::int32_t r) const {
    const auto n = static_cast<std::size_t>(r - firstReplicate);
    return MarkerNumbers{u->first[n], u->second[n], kMixtureClass ? u->mixture[n] : 0.0};
  }
};

// The replicates begin ... end - 1 at one marker from the tables, one after
// the other. False when a draw fails, at the first failing number. Compiled
// apart for the pure and the mixture classes, so that the pure loop carries
// nothing of the mixture's, and for each way of drawing (TableDraw, WindowDraw).
template <bool mixtureClass, typename Draw, typename Numbers>
bool replicatesFromTables(const MarkerDraws& at, std::int32_t begin, std::int32_t end, Numbers& numbersOf,
                          const AheadLines& ahead, TestInProgress& test) {
  const Draw drawFrom;
  const LoopTables tables = loopTablesOf(at);
  const ReplicateSums sums = sumsOf(test.arrays);
  // A copy for the loop, which the stores into the sums cannot touch: the
  // generator's seeds and last word stay in registers.
  Numbers numbers = numbersOf;
  bool drawn = true;
  for (std::int32_t r = begin; r < end; ++r) {
    fetchAhead(ahead, static_cast<std::size_t>(r));
    const auto u = numbers(r);
    const FailedDraw failed = drawReplicate<mixtureClass>(drawFrom, tables, u, sums, static_cast<std::size_t>(r));
    if (failed != FailedDraw::kNone) [[unlikely]] {
      test.failure = failureOf(failed, at, u);
      drawn = false;
      break;
    }
  }
  numbersOf = numbers;
  return drawn;
}

// The replicates begin ... end - 1 from the tables, one after the other, drawn
// the fastest way this processor and the marker's guides allow.
template <bool mixtureClass, typename Numbers>
bool replicatesOneByOne(DrawKernel kernel, const MarkerDraws& at, std::int32_t begin, std::int32_t end,
                        Numbers& numbersOf, const AheadLines& ahead, TestInProgress& test) {
  return withDraw(kernel, at.first.shift, [&](auto draw) {
    return replicatesFromTables<mixtureClass, decltype(draw)>(at, begin, end, numbersOf, ahead, test);
  });
}

// The replicates at one marker by enumeration and fresh logarithms, for
// markers without tables.
template <typename Numbers>
bool replicatesByEnumeration(const MarkerDraws& at, std::int32_t s, double weight, std::int32_t replications,
                             Numbers& numbersOf, TestInProgress& test) {
  const bool mixtureClass = s >= 1;
  const EnumeratedTest enumerated{TermGuard::kFirstPositive, s, weight, mixtureClass, mixtureClass};
  const ReplicateSums sums = sumsOf(test.arrays);
  for (std::int32_t r = 0; r < replications; ++r) {
    if (replicateByEnumeration(at.pair, enumerated, numbersOf(r), sums, static_cast<std::size_t>(r), test.failure) !=
        FailedDraw::kNone) {
      return false;
    }
  }
  return true;
}

// The replicates at one marker from the tables, a stretch of words at a time,
// each table's draws of the stretch together (addWordDrawnTerms). Every sum
// takes the same terms in the same order as replicate after replicate; where a
// draw fails, the stretch is drawn again one replicate after the other to
// report the first failing number, as the test then ends.
template <bool mixtureClass, typename Numbers>
bool replicatesFromTablesInStretches(DrawKernel kernel, const MarkerDraws& at, std::int32_t replications,
                                     Numbers& numbersOf, TestInProgress& test) {
  ReplicateArrays& arrays = test.arrays;
  NumberStretch u;  // written before it is read
  OSTREL_INVARIANT(at.hasWords, "the tables of a run drawing from words have word thresholds");
  for (std::int32_t begin = 0; begin < replications; begin += static_cast<std::int32_t>(kNumbersAtOnce)) {
    const std::size_t count = std::min(kNumbersAtOnce, static_cast<std::size_t>(replications - begin));
    const auto r = static_cast<std::size_t>(begin);
    TermSums fromFirst{at.pureTerm, arrays.llrPureNull.data() + r};
    if constexpr (mixtureClass) {
      fromFirst.term2 = at.mixtureTerm;
      fromFirst.sums2 = arrays.llrMixNull.data() + r;
    }
    const WordLanes w = numbersOf.words(begin, count);
    const bool drawn =
        addWordDrawnTerms(at.first, at.firstWords, w.first, count, fromFirst, kernel) &&
        addWordDrawnTerms(at.second, at.secondWords, w.second, count,
                          TermSums{at.pureTerm, arrays.llrPureAlt.data() + r}, kernel) &&
        (!mixtureClass || addWordDrawnTerms(at.mixture, at.mixtureWords, w.mixture, count,
                                            TermSums{at.mixtureTerm, arrays.llrMixAlt.data() + r}, kernel));
    if (!drawn) {
      Numbers::template numbersOfWords<mixtureClass>(w, count, u);
      StretchNumbers<mixtureClass> again{&u, begin};
      AheadLines none;
      noAheadLines(none);
      return replicatesOneByOne<mixtureClass>(kernel, at, begin, begin + static_cast<std::int32_t>(count), again, none,
                                              test);
    }
  }
  return true;
}

// The replicates at one marker, from the tables where it has them.
template <bool mixtureClass, typename Numbers>
bool replicatesOf(DrawKernel kernel, const MarkerDraws& at, std::int32_t s, double weight, std::int32_t replications,
                  Numbers& numbersOf, const AheadLines& ahead, TestInProgress& test) {
  if (!at.hasTables) return replicatesByEnumeration(at, s, weight, replications, numbersOf, test);
  if constexpr (Numbers::kInStretches) {
    return replicatesFromTablesInStretches<mixtureClass>(kernel, at, replications, numbersOf, test);
  } else {
    return replicatesOneByOne<mixtureClass>(kernel, at, 0, replications, numbersOf, ahead, test);
  }
}

// The replicates of a test at one marker, its `markerStep`-th, from its
// numbers; replicate after replicate (the exact stream), they fetch the lines
// of `ahead` as they go.
template <bool mixtureClass>
bool replicatesAtMarkerOfClass(const RunAnswers& answers, const EngineTuning& tuning, const MarkerDraws& at,
                               std::int32_t s, double weight, std::uint32_t markerStep, const AheadLines& ahead,
                               TestInProgress& test) {
  const std::int32_t replications = answers.replications;
  if (test.handed != nullptr) {
    HandedNumbers<mixtureClass> numbers{test.handed};
    const bool drawn = replicatesOf<mixtureClass>(tuning.drawKernel, at, s, weight, replications, numbers, ahead, test);
    test.handed = numbers.next;
    return drawn;
  }
  if (answers.streams == RandomStreams::kExact) {
    WalkedNumbers<mixtureClass> numbers = walkNumbersFrom<mixtureClass>(test.rng);
    const bool drawn = replicatesOf<mixtureClass>(tuning.drawKernel, at, s, weight, replications, numbers, ahead, test);
    endWalk(numbers, test.rng);
    return drawn;
  }
  IndependentNumbers numbers(
      IndependentStream(static_cast<std::uint32_t>(answers.seed), StreamPhase::kIndividualTests, test.testIndex),
      markerStep, replications);
  return replicatesOf<mixtureClass>(tuning.drawKernel, at, s, weight, replications, numbers, ahead, test);
}

bool replicatesAtMarker(const RunAnswers& answers, const EngineTuning& tuning, const MarkerDraws& at, std::int32_t s,
                        double weight, std::uint32_t markerStep, const AheadLines& ahead, TestInProgress& test) {
  return s >= 1 ? replicatesAtMarkerOfClass<true>(answers, tuning, at, s, weight, markerStep, ahead, test)
                : replicatesAtMarkerOfClass<false>(answers, tuning, at, s, weight, markerStep, ahead, test);
}

// Fetches the lines the observed ratios at marker `at` read (see observe),
// while the replicates of the marker before are drawn: for tests drawing from
// handed words, the miss on the observed genotype's logarithm was a large
// share of a worker's time (bench/README.md). Always inlined: the compiler
// takes a function that only prefetches for one without effect, and drops its calls.
[[gnu::always_inline]] inline void prefetchObserved(const MarkerDraws& at, Genotype observed, bool mixtureClass) {
  if (!at.hasTables) return;
  const Genotype ordered{std::min(observed.a, observed.b), std::max(observed.a, observed.b)};
  const std::int64_t t = genotypeIndex(ordered, at.pair.alleles);
  __builtin_prefetch(at.firstLogs + t);
  __builtin_prefetch(at.pureTerm + t);
  if (mixtureClass) __builtin_prefetch(at.mixtureTerm + t);
}

// The observed genotype's ratios at one marker.
void observe(const MarkerDraws& at, Genotype observed, bool mixtureClass, double weight, TestInProgress& test) {
  // The tables hold genotypes with a <= b, and a read genotype keeps the
  // order of its line. Its probability does not depend on that order, to the
  // bit: the pure one doubles a product (exactly) and the hybrid adds two
  // products, both of which commute.
  if (at.hasTables) {
    const Genotype ordered{std::min(observed.a, observed.b), std::max(observed.a, observed.b)};
    const std::int64_t t = genotypeIndex(ordered, at.pair.alleles);
    const long double firstLog = unpackLongDouble(at.firstLogs[t]);
    // Where the first probability is positive (the individual tests' guard),
    // the pair's term is this very difference, and lies in cache with the
    // draws: the source's logarithms, one table of many, would not.
    if (firstLog > -HUGE_VALL) {
      test.obsPure += at.pureTerm[t];
      if (mixtureClass) test.obsMix += at.mixtureTerm[t];
      return;
    }
    test.obsPure += static_cast<double>(firstLog - unpackLongDouble(at.secondLogs[t]));
    if (!mixtureClass) return;
  } else {
    test.obsPure += logRatio(pureFirst(at.pair, observed), pureSecond(at.pair, observed));
    if (!mixtureClass) return;
  }
  const double observedG = pureFirst(at.pair, observed);
  test.obsMix += logRatio(observedG, mixtureOf(at.pair, observed, observedG, weight));
}

IndividualTestOutcome decide(const RunAnswers& answers, bool mixtureClass, TestInProgress& test) {
  IndividualTestOutcome outcome;
  if (test.failed) {
    outcome.failed = true;
    outcome.failure = test.failure;
    return outcome;
  }
  ReplicateArrays& arrays = test.arrays;
  const std::size_t tailPure = tailCountOf(arrays.llrPureNull, test.obsPure);
  std::size_t tailMix = arrays.llrMixNull.size();
  outcome.powers.pure =
      tailFractionOf(arrays.llrPureAlt, criticalValueBySelection(arrays.llrPureNull, answers.levelDivisor));
  if (mixtureClass) {
    tailMix = tailCountOf(arrays.llrMixNull, test.obsMix);
    outcome.powers.mixture =
        tailFractionOf(arrays.llrMixAlt, criticalValueBySelection(arrays.llrMixNull, answers.levelDivisor));
  }
  IndividualRow& row = outcome.row;
  row.observedRatio = mixtureClass ? test.obsMix : test.obsPure;
  row.tailCount = static_cast<std::int64_t>(mixtureClass ? tailMix : tailPure);
  row.tailFraction = static_cast<double>(row.tailCount) / static_cast<double>(arrays.llrPureNull.size());
  row.power = mixtureClass ? outcome.powers.mixture : outcome.powers.pure;
  row.markers = test.used;
  row.stars = significanceStarsOf(mixtureClass ? arrays.llrMixNull : arrays.llrPureNull, row.observedRatio);
  return outcome;
}

// What a worker reuses from one block to the next.
struct BlockScratch {
  PairTables pair;
  std::vector<MarkerDraws> markers;
  std::vector<TestInProgress> tests;
};

// Room for `side` tests side by side, each with its R replicate sums.
void makeRoomForTests(const RunAnswers& answers, std::size_t side, BlockScratch& scratch) {
  if (scratch.tests.size() < side) scratch.tests.resize(side);
  for (TestInProgress& test : scratch.tests) {
    if (test.arrays.llrPureNull.size() != static_cast<std::size_t>(answers.replications)) {
      allocateReplicateArrays(test.arrays, answers.replications);
    }
  }
}

void startTest(const UniformRandom& start, std::uint64_t testIndex, TestInProgress& test) {
  test.rng = start;
  test.testIndex = testIndex;
  clearReplicates(test.arrays);
  test.obsPure = 0.0;
  test.obsMix = 0.0;
  test.used = 0;
  test.failed = false;
  test.handed = nullptr;
}

// Advances `count` tests of members marker after marker: the observed ratios,
// then the replicates, from the tables or the long way. A failed test stops
// there; the others go on.
void advanceTests(const RunAnswers& answers, const EngineTuning& tuning, const GenotypeData& data,
                  const std::int32_t* members, std::int32_t s, std::size_t count,
                  const std::vector<MarkerDraws>& markers, TestInProgress* tests) {
  const bool mixtureClass = s >= 1;
  const double weight = mixWeight(s);
  // The exact stream's replicates are drawn one after the other and fetch the
  // next marker's tables as they go; the stretches of the independent streams
  // ask for them at once, before the words they draw are computed.
  const bool fetchAsTheyGo = answers.streams == RandomStreams::kExact;
  AheadLines ahead;
  noAheadLines(ahead);
  for (std::size_t mi = 0; mi < markers.size(); ++mi) {
    const MarkerDraws& at = markers[mi];
    if (mi + 1 == markers.size()) {
      noAheadLines(ahead);
    } else if (fetchAsTheyGo) {
      aheadLinesOf(markers[mi + 1], mixtureClass, answers.replications, ahead);
    } else {
      prefetchMarkerDraws(markers[mi + 1], mixtureClass);
    }
    for (std::size_t n = 0; n < count; ++n) {
      TestInProgress& test = tests[n];
      if (test.failed || !isTyped(data, members[n], at.marker)) continue;
      const auto markerStep = static_cast<std::uint32_t>(test.used);
      ++test.used;
      observe(at, genotypeAt(data, members[n], at.marker), mixtureClass, weight, test);
      // Tests that walk as they draw wait for the walk instead.
      if (test.handed != nullptr && mi + 1 < markers.size()) {
        const MarkerDraws& next = markers[mi + 1];
        if (isTyped(data, members[n], next.marker)) {
          prefetchObserved(next, genotypeAt(data, members[n], next.marker), mixtureClass);
        }
      }
      test.failed = !replicatesAtMarker(answers, tuning, at, s, weight, markerStep, ahead, test);
    }
  }
}

// The members of the sample population the run computes against one source
// population (every member, but in a share of the run's tests). Their tests
// run side by side, marker after marker, each from its own starting state, so
// each marker's tables are read into cache once for many; nothing is built
// when none is computed.
void runSourceBlock(const RunAnswers& answers, const EngineTuning& tuning, const GenotypeData& data,
                    const PopulationCounts& counts, const PopulationTables& tables, SampleGroup& group,
                    std::int32_t source, std::size_t slot, std::size_t slots, BlockScratch& scratch) {
  const std::int32_t* members = counts.popMembers[static_cast<std::size_t>(group.sample)].data() + group.firstMember;
  std::vector<std::size_t> positions;  // in the group, of the members computed
  std::vector<std::int32_t> chosen;
  const bool everyMember = tuning.testsToCompute == nullptr;
  if (!everyMember) {
    for (std::size_t n = 0; n < group.memberCount; ++n) {
      if (!computesTest(tuning, group.firstTest + n * slots + slot)) continue;
      positions.push_back(n);
      chosen.push_back(members[n]);
    }
    if (chosen.empty()) return;
  }
  const std::size_t computed = everyMember ? group.memberCount : chosen.size();
  const std::int32_t* computedMembers = everyMember ? members : chosen.data();
  const std::int32_t s = group.generationClass;
  buildPairTables(data, counts, tables, group.sample, source, s, TermGuard::kFirstPositive, false, scratch.pair);
  collectMarkerDraws(data, counts, tables, scratch.pair, scratch.markers);
  const std::size_t sumsPerTest = 4 * static_cast<std::size_t>(answers.replications);
  const std::size_t side = std::max<std::size_t>(1, std::min(computed, kSumsAtHand / sumsPerTest));
  makeRoomForTests(answers, side, scratch);

  for (std::size_t first = 0; first < computed; first += side) {
    const std::size_t count = std::min(side, computed - first);
    for (std::size_t n = 0; n < count; ++n) {
      const std::size_t at = (everyMember ? first + n : positions[first + n]) * slots + slot;
      startTest(group.starts.empty() ? UniformRandom{} : group.starts[at], group.firstTest + at, scratch.tests[n]);
    }
    advanceTests(answers, tuning, data, computedMembers + first, s, count, scratch.markers, scratch.tests.data());
    for (std::size_t n = 0; n < count; ++n) {
      const std::size_t at = (everyMember ? first + n : positions[first + n]) * slots + slot;
      group.outcomes[at] = decide(answers, s >= 1, scratch.tests[n]);
    }
  }
}

// The tables of a sample against one source, shared with the tests handed
// to the pool that read them, and built by the first that needs them: a
// worker, mostly, so that the walking thread keeps to the walk.
struct SourceTables {
  std::int32_t generationClass = -1;  // what they are (to be) built for
  std::int32_t sample = -1;
  std::int32_t source = -1;
  std::mutex building;  // held while they are built
  bool built = false;
  PairTables pair;
  std::vector<MarkerDraws> markers;
};

// The tables of one class and sample population against every source, kept
// while the sample's tests go by in stream order (member after member, each
// against every source); each source's are built when a test first needs them.
struct SampleSources {
  std::int32_t generationClass = -1;
  std::int32_t sample = -1;
  std::vector<std::shared_ptr<SourceTables>> bySlot;
  std::vector<std::uint8_t> assigned;  // [slot]: to this class and sample
};

// Starts keeping the tables of class s and sample g, unless they are kept already.
void keepSampleSources(std::int32_t s, std::int32_t g, std::size_t slots, SampleSources& sources) {
  if (sources.generationClass == s && sources.sample == g) return;
  sources.generationClass = s;
  sources.sample = g;
  sources.bySlot.resize(slots);
  sources.assigned.assign(slots, 0);
}

// The tables against `source`, to be built when a test first needs them.
// Those of a sample before are built over, unless a test handed to the pool
// still holds them: then they stay its own until it ends, and these are kept
// apart.
const std::shared_ptr<SourceTables>& sourceTables(SampleSources& sources, std::int32_t source, std::size_t slot) {
  std::shared_ptr<SourceTables>& kept = sources.bySlot[slot];
  if (sources.assigned[slot] == 0) {
    if (kept == nullptr || kept.use_count() > 1) {
      kept = std::make_shared<SourceTables>();
    } else {
      // The last task that held them let go: its reads are done before ours write.
      std::atomic_thread_fence(std::memory_order_acquire);
    }
    kept->generationClass = sources.generationClass;
    kept->sample = sources.sample;
    kept->source = source;
    kept->built = false;
    sources.assigned[slot] = 1;
  }
  return kept;
}

// The tables' marker draws, built first where they are not yet.
const std::vector<MarkerDraws>& builtMarkers(const GenotypeData& data, const PopulationCounts& counts,
                                             const PopulationTables& tables, SourceTables& against) {
  const std::lock_guard<std::mutex> lock(against.building);
  if (!against.built) {
    buildPairTables(data, counts, tables, against.sample, against.source, against.generationClass,
                    TermGuard::kFirstPositive, false, against.pair);
    collectMarkerDraws(data, counts, tables, against.pair, against.markers);
    against.built = true;
  }
  return against.markers;
}

// Where each group of the phase lies: class, sample population and a run of
// its members, in the order of the report.
struct GroupPlace {
  std::int32_t generationClass;
  std::int32_t sample;
  std::size_t firstMember;
  std::size_t memberCount;
};

std::vector<GroupPlace> planSampleGroups(const EngineTuning& tuning, const PopulationCounts& counts,
                                         std::int32_t populations, std::int32_t classes) {
  const auto slots = static_cast<std::size_t>(populations - 1);
  const std::size_t membersPerGroup = std::max<std::size_t>(
      1, static_cast<std::size_t>(std::max(tuning.testsPerGroup, 1)) / std::max<std::size_t>(slots, 1));
  std::vector<GroupPlace> places;
  for (std::int32_t s = 0; s < classes; ++s) {
    for (std::int32_t g = 0; g < populations; ++g) {
      const std::size_t size = counts.popMembers[static_cast<std::size_t>(g)].size();
      std::size_t first = 0;
      do {  // a population without members still gets its progress line
        const std::size_t count = std::min(membersPerGroup, size - first);
        places.push_back(GroupPlace{s, g, first, count});
        first += count;
      } while (first < size);
    }
  }
  return places;
}

// What the phase holds while it runs.
struct IndividualPhaseState {
  const TestSchedule* schedule = nullptr;
  std::int32_t populations = 0;
  std::vector<GroupPlace> places;
  std::vector<std::unique_ptr<SampleGroup>> groups;
  SampleSources sources;  // walking the stream once on this thread: the current sample's
  BlockScratch walker;    // and its test
  StreamWalk walk;        // the exact stream's
  std::size_t slots() const { return static_cast<std::size_t>(populations - 1); }
};

// Where walkSampleGroup hands tests to the pool.
struct HandOver {
  TaskPool& pool;
  TaskBatch& batch;
  std::vector<BlockScratch>& scratch;  // the workers'
};

// Walks test `at` of the group into its words and hands it to the pool: the
// task draws from them against the sample's tables against the test's
// source, which it keeps while it runs.
void handTestOver(const RunAnswers& answers, const EngineTuning& tuning, const GenotypeData& data,
                  const PopulationCounts& counts, const PopulationTables& tables, SampleGroup& group,
                  const std::int32_t* member, std::shared_ptr<SourceTables> sourceTables, std::size_t at,
                  std::uint64_t draws, UniformRandom& rng, IndividualPhaseState& phase, HandOver& hand) {
  group.handed[at] = handWordsOver(phase.walk, rng, draws);
  hand.pool.submit(hand.batch, [&answers, &tuning, &data, &counts, &tables, &phase, &scratch = hand.scratch,
                                held = &group, against = std::move(sourceTables), member, at](std::int32_t worker) {
    const std::vector<MarkerDraws>& markers = builtMarkers(data, counts, tables, *against);
    BlockScratch& mine = scratch[static_cast<std::size_t>(worker)];
    makeRoomForTests(answers, 1, mine);
    TestInProgress& test = mine.tests.front();
    startTest(UniformRandom{}, held->firstTest + at, test);
    test.handed = held->handed[at].data();
    advanceTests(answers, tuning, data, member, held->generationClass, 1, markers, &test);
    held->outcomes[at] = decide(answers, held->generationClass >= 1, test);
    wordsGivenBack(phase.walk, std::move(held->handed[at]));
  });
}

// Walks the exact stream once through a group on this thread: member after
// member, each against every source, as the stream runs. Each test is run
// here, drawing from the run's generator as it goes, or handed its words, as
// the walk's rule says (howNumbersReach). Stops at a failed test run here:
// the phase ends there, and the stream after it is never read.
void walkSampleGroup(const RunAnswers& answers, const EngineTuning& tuning, const GenotypeData& data,
                     const PopulationCounts& counts, const PopulationTables& tables, SampleGroup& group,
                     UniformRandom& rng, IndividualPhaseState& phase, HandOver& hand) {
  const std::int32_t s = group.generationClass;
  const std::int32_t g = group.sample;
  const std::size_t slots = phase.slots();
  keepSampleSources(s, g, slots, phase.sources);
  makeRoomForTests(answers, 1, phase.walker);
  group.handed.resize(group.outcomes.size());
  TestInProgress& test = phase.walker.tests.front();
  const std::int32_t* members = counts.popMembers[static_cast<std::size_t>(g)].data() + group.firstMember;
  for (std::size_t n = 0; n < group.memberCount; ++n) {
    for (std::int32_t gg = 0; gg < phase.populations; ++gg) {
      if (gg == g) continue;
      const std::size_t slot = otherPopulationSlot(g, gg);
      const std::size_t at = n * slots + slot;
      const std::shared_ptr<SourceTables>& against = sourceTables(phase.sources, gg, slot);
      const std::uint64_t draws = phase.schedule->tests[group.firstTest + at].draws;
      if (howNumbersReach(tuning, phase.walk, GroupToWalk{draws, 0, true}) == NumbersReach::kWordsHandedOver) {
        handTestOver(answers, tuning, data, counts, tables, group, members + n, against, at, draws, rng, phase, hand);
        continue;
      }
      startTest(rng, group.firstTest + at, test);
      advanceTests(answers, tuning, data, members + n, s, 1, builtMarkers(data, counts, tables, *against), &test);
      rng = test.rng;
      group.outcomes[at] = decide(answers, s >= 1, test);
      if (group.outcomes[at].failed) {
        phase.walk.stopped = true;
        return;
      }
    }
  }
}

// Hands the group's tests to the pool. The exact stream's numbers reach them
// as the walk's rule says (howNumbersReach): where the tables of the sample
// against every source fit their budget, the stream may be walked once
// through the group on this thread (walkSampleGroup), each test run here or
// handed its words; otherwise the states are handed over, the group's tests
// in stream order, member by member and source by source, and the tasks, one
// per source population, walk it again from there. The independent streams
// need no walk.
void prepareSampleGroup(const RunAnswers& answers, const EngineTuning& tuning, const GenotypeData& data,
                        const PopulationCounts& counts, const PopulationTables& tables, std::size_t index,
                        UniformRandom& rng, IndividualPhaseState& phase, std::vector<BlockScratch>& scratch,
                        TaskPool& pool, TaskBatch& batch) {
  const GroupPlace& place = phase.places[index];
  const std::size_t slots = phase.slots();
  auto state = std::make_unique<SampleGroup>();
  state->generationClass = place.generationClass;
  state->sample = place.sample;
  state->firstMember = place.firstMember;
  state->memberCount = place.memberCount;
  const std::int32_t g = place.sample;
  const std::size_t tests = place.memberCount * slots;
  state->firstTest =
      phase.schedule->sampleBlockStart[static_cast<std::size_t>(place.generationClass * phase.populations + g)] +
      place.firstMember * slots;
  state->outcomes.resize(tests);
  if (phase.walk.stopped) {  // a test walked here failed: the phase ends before this group
    phase.groups[index] = std::move(state);
    return;
  }
  const std::vector<ScheduledTest>& scheduled = phase.schedule->tests;
  const std::uint64_t remaining =  // a lone population has no test
      state->firstTest < scheduled.size() ? phase.schedule->totalDraws - scheduled[state->firstTest].streamOffset : 0;
  if (answers.streams == RandomStreams::kExact) {
    std::uint64_t groupDraws = 0;
    for (std::size_t t = 0; t < tests; ++t) groupDraws += scheduled[state->firstTest + t].draws;
    const bool tablesFit =
        sampleTablesBytes(data, tables.layout, place.generationClass >= 1) <= tuning.walk.sampleTables;
    if (howNumbersReach(tuning, phase.walk, GroupToWalk{groupDraws, remaining, tablesFit}) !=
        NumbersReach::kStateHandedOver) {
      SampleGroup* held = state.get();
      phase.groups[index] = std::move(state);
      HandOver hand{pool, batch, scratch};
      walkSampleGroup(answers, tuning, data, counts, tables, *held, rng, phase, hand);
      return;
    }
    handStatesOver(phase.walk, rng, scheduled.data() + state->firstTest, tests, state->starts);
  }
  SampleGroup* held = state.get();
  phase.groups[index] = std::move(state);
  if (place.memberCount == 0) return;
  for (std::int32_t gg = 0; gg < phase.populations; ++gg) {
    if (gg == g) continue;
    const std::size_t slot = otherPopulationSlot(g, gg);
    std::uint64_t draws = 0;  // the block's share of the walk
    if (answers.streams == RandomStreams::kExact) {
      for (std::size_t n = 0; n < place.memberCount; ++n) draws += scheduled[held->firstTest + n * slots + slot].draws;
    }
    pool.submit(batch, [&answers, &tuning, &data, &counts, &tables, &scratch, &phase, held, gg, slot, slots,
                        draws](std::int32_t worker) {
      runSourceBlock(answers, tuning, data, counts, tables, *held, gg, slot, slots,
                     scratch[static_cast<std::size_t>(worker)]);
      statesWalked(phase.walk, draws);
    });
  }
}

// Tells the group's rows in report order; stops at a failed test, after the
// rows before it.
PhaseEnd emitSampleGroup(const ReportSink& report, const PopulationCounts& counts, std::size_t index,
                         IndividualPhaseState& phase, IndividualResults* rows) {
  const SampleGroup& state = *phase.groups[index];
  const std::int32_t s = state.generationClass;
  const std::int32_t g = state.sample;
  if (state.firstMember == 0) report.sampleGroupBegin(s, g);
  const std::int32_t* members = counts.popMembers[static_cast<std::size_t>(g)].data() + state.firstMember;
  for (std::size_t n = 0; n < state.memberCount; ++n) {
    report.individualBegin(members[n]);
    for (std::int32_t gg = 0; gg < phase.populations; ++gg) {
      if (gg == g) continue;
      const std::size_t at = n * phase.slots() + otherPopulationSlot(g, gg);
      const IndividualTestOutcome& outcome = state.outcomes[at];
      if (outcome.failed) return outcome.failure;
      const IndividualTest test{s, g, members[n], gg};
      report.individualRow(test, outcome.row);
      if (rows != nullptr) rows->push_back(IndividualResult{test, outcome.row});
      report.testDone(phase.schedule->tests[state.firstTest + n * phase.slots() + otherPopulationSlot(g, gg)].draws);
    }
  }
  phase.groups[index].reset();
  return std::nullopt;
}

}  // namespace

std::int64_t sampleTablesBytes(const GenotypeData& data, const TableLayout& layout, bool mixtureClass) {
  const std::int64_t genotypes =
      static_cast<std::int64_t>(sizeof(double)) * (layout.genotypeOffset.empty() ? 0 : layout.genotypeOffset.back());
  std::int64_t perSource = genotypes + data.nMarkers * static_cast<std::int64_t>(sizeof(MarkerDraws));
  if (mixtureClass) {
    const std::int64_t slots = layout.guideOffset.empty() ? 0 : layout.guideOffset.back();
    perSource += 2 * genotypes + slots * static_cast<std::int64_t>(sizeof(GuideSlot));
  }
  return std::max(data.nPopulations - 1, 0) * perSource;
}

PhaseEnd individualAncestryTests(const RunAnswers& answers, const EngineTuning& tuning, const ReportSink& report,
                                 const GenotypeData& data, const PopulationCounts& counts, UniformRandom& rng,
                                 IndividualResults* rows) {
  checkRunAnswers(answers);
  report.individualTestsBegin();
  const std::int32_t populations = data.nPopulations;
  const std::int32_t classes = classesToTest(answers);
  if (classes == 0 || populations == 0) return std::nullopt;

  // Declared before the pool, so that the workers stop before these go.
  const TestSchedule schedule = scheduleTests(answers, data, counts);
  PopulationTables tables;
  IndividualPhaseState phase;
  phase.schedule = &schedule;
  phase.populations = populations;
  phase.places = planSampleGroups(tuning, counts, populations, classes);
  phase.groups.resize(phase.places.size());
  const std::int32_t workers = std::max(tuning.threads, 1);
  std::vector<BlockScratch> scratch(static_cast<std::size_t>(workers));
  TableLayout layout = planTables(data, workers, tuning.tableMemoryBudget, drawsFromWords(answers));
  // The walk runs ahead only where this thread can take over any class's
  // groups: where the tables of a sample against every source fit their budget.
  const bool runsAhead = walkRunsAhead(answers, tuning, schedule.tests.size() - schedule.firstIndividualTest) &&
                         (populations < 2 || sampleTablesBytes(data, layout, classes > 1) <= tuning.walk.sampleTables);
  if (populations >= 2) {
    TaskPool builders(workers);  // every thread builds the tables: no walk has begun
    buildPopulationTables(data, counts, std::move(layout), builders, tables, drawsFromWords(answers));
  }
  TaskPool pool(phasePoolWorkers(tuning, runsAhead));
  beginWalk(phase.walk, static_cast<std::size_t>(individualTestDraws(answers, classes - 1, data.nMarkers)),
            pool.threads());

  const auto groups = static_cast<std::int64_t>(phase.places.size());
  return runPhaseInOrder(
      pool, groups, runsAhead ? groups : 4 * static_cast<std::int64_t>(workers),
      [&](std::int64_t index, TaskBatch& batch) {
        prepareSampleGroup(answers, tuning, data, counts, tables, static_cast<std::size_t>(index), rng, phase, scratch,
                           pool, batch);
      },
      [&](std::int64_t index) {
        return emitSampleGroup(report, counts, static_cast<std::size_t>(index), phase, rows);
      });
}

}  // namespace ostrel
