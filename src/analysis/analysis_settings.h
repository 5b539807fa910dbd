#pragma once
#include <cstddef>
#include <cstdint>

#include "analysis/power_matrix.h"
#include "data/genotype_data.h"
#include "model/draw_kernels.h"

namespace ostrel {

constexpr std::int32_t kMaxGenerationsInPast = 4;
constexpr std::int32_t kMaxGenerations = kMaxGenerationsInPast + 1;
constexpr std::int32_t kDefaultGenerations = 1;  // class 0 only
constexpr std::int32_t kMinReplications = 100;
constexpr std::int32_t kMaxReplications = 10000;
constexpr std::int32_t kMaxIndependentReplications = 1000000;  // only with independent streams
constexpr std::int32_t kDefaultReplications = 100;
constexpr double kDefaultAlpha = 0.05;
constexpr std::int32_t kDefaultAlphaDivisor = 20;
constexpr std::int64_t kDefaultTableMemoryBudget = std::int64_t{384} << 20;
constexpr std::int32_t kDefaultTestsPerGroup = 4096;
constexpr std::int32_t kDefaultSeed = 23;
constexpr std::int32_t kDefaultReplicatesPerTask = 32768;
constexpr std::int64_t kDefaultReplicateMemoryBudget = std::int64_t{512} << 20;
constexpr std::int64_t kDefaultSampleTablesBudget = std::int64_t{64} << 20;
constexpr std::int64_t kDefaultHandedWordsBudget = std::int64_t{8} << 20;
constexpr std::int32_t kMaxThreads = 256;
constexpr std::size_t kMaxCommentLength = 100;  // bytes of the report's comment line

// Where the random numbers come from. Exact: the run's one sequential stream,
// the report every copy of the program reproduces number for number.
// Independent: a counter-based stream per test and replicate
// (model/independent_streams.h), whose cost divides over any number of workers.
enum class RandomStreams { kExact, kIndependent };

// Exact stream on several threads: which groups of tests the thread that walks
// the stream runs itself, walking them once. The rest: the pair groups it
// finds the pool busy enough for (see pairwise_power.cpp), and those at a
// phase's end that the pool's backlog covers (see ordered_groups.h). The
// others exist for tests: every group, or none (each handed to the pool).
enum class WalkerRuns { kTheRest, kEveryGroup, kNoGroup };

struct ShardWork;  // analysis/shard_work.h

// What the analyses take from the dialogue.
struct AnalysisSettings {
  std::int32_t generationClasses = kDefaultGenerations;  // G: classes 0 ... G - 1
  std::int32_t replications = kDefaultReplications;      // R
  double alpha = kDefaultAlpha;
  std::int32_t alphaDivisor = kDefaultAlphaDivisor;            // 1 ... R
  std::int32_t threads = 1;                                    // worker threads; the report does not depend on it
  std::int64_t tableMemoryBudget = kDefaultTableMemoryBudget;  // beyond it, markers are drawn the long way
  std::int32_t testsPerGroup = kDefaultTestsPerGroup;  // individual tests prepared together: bounds the tests in flight
  RandomStreams streams = RandomStreams::kExact;
  std::int32_t seed = kDefaultSeed;  // keys the independent streams (the exact stream starts from the run's generator)
  bool seedGiven = false;            // batch --seed: the exact stream starts from `seed` too, and the report names it
  std::int32_t replicatesPerTask = kDefaultReplicatesPerTask;  // independent pair tests: replicates one task computes
  std::int64_t replicateMemoryBudget = kDefaultReplicateMemoryBudget;  // independent pair tests in flight
  // Exact stream walked once on this thread: the individual tests of a sample
  // walk the stream in its order while the sample's tables against every
  // source fit this; beyond it the stream is walked twice (see individual_tests.cpp).
  std::int64_t sampleTablesBudget = kDefaultSampleTablesBudget;
  WalkerRuns walkerRuns = WalkerRuns::kTheRest;
  // Exact stream on several threads: the walking thread hands the tests their
  // generator words, walked already, while those waiting for a worker fit
  // this many bytes (see handed_words.h).
  std::int64_t handedWordsBudget = kDefaultHandedWordsBudget;
  ShardWork* shardWork = nullptr;  // independent streams: a shard run or a merge; none for a whole run
  // How the draws from the tables run; every kernel gives the same numbers.
  DrawKernel drawKernel = fastestDrawKernel();
};

// The classes a run tests: `generationClasses` holds their count (the generations
// into the past + 1); none when it is not positive.
constexpr std::int32_t classesToTest(std::int32_t generationClasses) {
  return generationClasses > 0 ? generationClasses : 0;
}
inline std::int32_t classesToTest(const AnalysisSettings& settings) {
  return classesToTest(settings.generationClasses);
}

// Whether the run's draws compare words with word thresholds: the
// independent streams' do (the exact stream's numbers are drawn as numbers).
inline bool drawsFromWords(const AnalysisSettings& settings) { return settings.streams == RandomStreams::kIndependent; }

// The most replications the streams allow.
inline std::int32_t maxReplications(RandomStreams streams) {
  return streams == RandomStreams::kIndependent ? kMaxIndependentReplications : kMaxReplications;
}

// What a significance level of the power tests comes to with R replications:
// the critical values read the sorted sums at R / divisor - 1, where the divisor
// is the integer part of 1/alpha, so it must lie in 1 ... R.
enum class AlphaVerdict {
  kAccepted,
  kOutsideZeroToOne,  // below 0, above 1 or not a number
  kTooLow,            // 0, or 1/alpha cut to a whole number above R
};
struct AlphaDivisor {
  AlphaVerdict verdict = AlphaVerdict::kAccepted;
  std::int32_t divisor = 0;  // set when accepted
};
AlphaDivisor alphaDivisorFor(double alpha, std::int32_t replications);

// What both simulation phases assume of their settings, checked where a phase
// begins: R >= kMinReplications (the stars read the sorted sums at R/100 - 1),
// 1 <= alphaDivisor <= R (critical values read R/alphaDivisor - 1) and at most
// kMaxGenerations classes. A broken one is a bug of the caller and stops the
// program with the invariant named.
void checkAnalysisSettings(const AnalysisSettings& settings);

// The same, and a power matrix sized for the data's populations and the classes.
void checkPhasePreconditions(const AnalysisSettings& settings, const GenotypeData& data, const PowerMatrix& power);

}  // namespace ostrel
