#pragma once
// What the user decides about a run: the classes, the replications, the
// significance level, the streams, the seed and the method. The dialogue and
// the command line fill these in; the report depends on them and on nothing
// the engine is tuned with (analysis/engine_tuning.h).
#include <cstddef>
#include <cstdint>

#include "analysis/power_matrix.h"
#include "data/genotype_data.h"

namespace ostrel {

constexpr std::int32_t kMaxGenerationsInPast = 4;
constexpr std::int32_t kMaxGenerations = kMaxGenerationsInPast + 1;
constexpr std::int32_t kDefaultGenerations = 1;  // class 0 only
constexpr std::int32_t kMinReplications = 100;
constexpr std::int32_t kMaxReplications = 10000;
constexpr std::int32_t kMaxIndependentReplications = 1000000;  // only with independent streams
constexpr std::int32_t kDefaultReplications = 100;
constexpr double kDefaultLevel = 0.05;
constexpr std::int32_t kDefaultLevelDivisor = 20;
constexpr std::int32_t kDefaultSeed = 23;
constexpr std::size_t kMaxCommentLength = 100;  // bytes of the report's comment line

// Where the random numbers come from. Exact: the run's one sequential stream,
// the report every copy of the program reproduces number for number.
// Independent: a counter-based stream per test and replicate
// (model/independent_streams.h), whose cost divides over any number of workers.
enum class RandomStreams { kExact, kIndependent };

// How the figures are made: by simulation (the report, the tables and the
// page), or from the analytic tails alone (the tables and the page).
enum class RunMethod { kSimulation, kAnalytic };

struct RunAnswers {
  std::int32_t generationClasses = kDefaultGenerations;  // G: classes 0 ... G - 1
  std::int32_t replications = kDefaultReplications;      // R
  double level = kDefaultLevel;                          // significance level of the power tests
  std::int32_t levelDivisor = kDefaultLevelDivisor;      // 1/level cut to a whole number, 1 ... R
  RandomStreams streams = RandomStreams::kExact;
  std::int32_t seed = kDefaultSeed;  // keys the independent streams (the exact stream starts from the run's generator)
  bool seedGiven = false;            // batch --seed: the exact stream starts from `seed` too, and the report names it
  RunMethod method = RunMethod::kSimulation;
};

// The classes a run tests: `generationClasses` holds their count (the generations
// into the past + 1); none when it is not positive.
constexpr std::int32_t classesToTest(std::int32_t generationClasses) {
  return generationClasses > 0 ? generationClasses : 0;
}
inline std::int32_t classesToTest(const RunAnswers& answers) { return classesToTest(answers.generationClasses); }

// Whether the run's draws compare words with word thresholds: the
// independent streams' do (the exact stream's numbers are drawn as numbers).
inline bool drawsFromWords(const RunAnswers& answers) { return answers.streams == RandomStreams::kIndependent; }

// The most replications the streams allow.
inline std::int32_t maxReplications(RandomStreams streams) {
  return streams == RandomStreams::kIndependent ? kMaxIndependentReplications : kMaxReplications;
}

// What a significance level of the power tests comes to with R replications:
// the critical values read the sorted sums at R / divisor - 1, where the divisor
// is the integer part of 1/level, so it must lie in 1 ... R.
enum class LevelVerdict {
  kAccepted,
  kOutsideZeroToOne,  // below 0, above 1 or not a number
  kTooLow,            // 0, or 1/level cut to a whole number above R
};
struct LevelDivisor {
  LevelVerdict verdict = LevelVerdict::kAccepted;
  std::int32_t divisor = 0;  // set when accepted
};
LevelDivisor levelDivisorFor(double level, std::int32_t replications);

// What both simulation phases assume of the answers, checked where a phase
// begins: R >= kMinReplications (the stars read the sorted sums at R/100 - 1),
// 1 <= levelDivisor <= R (critical values read R/levelDivisor - 1) and at most
// kMaxGenerations classes. A broken one is a bug of the caller and stops the
// program with the invariant named.
void checkRunAnswers(const RunAnswers& answers);

// The same, and a power matrix sized for the data's populations and the classes.
void checkPhasePreconditions(const RunAnswers& answers, const GenotypeData& data, const PowerMatrix& power);

}  // namespace ostrel
