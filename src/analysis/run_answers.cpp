#include "analysis/run_answers.h"

#include "util/invariant.h"

namespace ostrel {

LevelDivisor levelDivisorFor(double level, std::int32_t replications) {
  if (!(level >= 0.0 && level <= 1.0)) return {LevelVerdict::kOutsideZeroToOne, 0};
  // A level of zero (either sign) gives an unbounded quotient: too low.
  if (level == 0.0) return {LevelVerdict::kTooLow, 0};
  const double quotient = 1.0 / level;
  // Compared as a double, so no value outside the int32 range is ever converted.
  if (quotient >= static_cast<double>(replications) + 1.0) return {LevelVerdict::kTooLow, 0};
  return {LevelVerdict::kAccepted, static_cast<std::int32_t>(quotient)};
}

void checkRunAnswers(const RunAnswers& answers) {
  OSTREL_INVARIANT(answers.replications >= kMinReplications, "at least 100 replications");
  OSTREL_INVARIANT(answers.levelDivisor >= 1 && answers.levelDivisor <= answers.replications,
                   "1 <= levelDivisor <= replications");
  OSTREL_INVARIANT(answers.generationClasses <= kMaxGenerations, "at most 5 generation classes");
}

void checkPhasePreconditions(const RunAnswers& answers, const GenotypeData& data, const PowerMatrix& power) {
  checkRunAnswers(answers);
  OSTREL_INVARIANT(power.nPopulations == data.nPopulations && power.generationClasses == classesToTest(answers),
                   "the power matrix is sized for the populations and classes");
}

}  // namespace ostrel
