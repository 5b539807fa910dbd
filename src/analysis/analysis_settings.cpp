#include "analysis/analysis_settings.h"

#include "util/invariant.h"

namespace ostrel {

AlphaDivisor alphaDivisorFor(double alpha, std::int32_t replications) {
  if (!(alpha >= 0.0 && alpha <= 1.0)) return {AlphaVerdict::kOutsideZeroToOne, 0};
  // A level of zero (either sign) gives an unbounded quotient: too low.
  if (alpha == 0.0) return {AlphaVerdict::kTooLow, 0};
  const double quotient = 1.0 / alpha;
  // Compared as a double, so no value outside the int32 range is ever converted.
  if (quotient >= static_cast<double>(replications) + 1.0) return {AlphaVerdict::kTooLow, 0};
  return {AlphaVerdict::kAccepted, static_cast<std::int32_t>(quotient)};
}

void checkAnalysisSettings(const AnalysisSettings& settings) {
  OSTREL_INVARIANT(settings.replications >= kMinReplications, "at least 100 replications");
  OSTREL_INVARIANT(settings.alphaDivisor >= 1 && settings.alphaDivisor <= settings.replications,
                   "1 <= alphaDivisor <= replications");
  OSTREL_INVARIANT(settings.generationClasses <= kMaxGenerations, "at most 5 generation classes");
}

void checkPhasePreconditions(const AnalysisSettings& settings, const GenotypeData& data, const PowerMatrix& power) {
  checkAnalysisSettings(settings);
  OSTREL_INVARIANT(power.nPopulations == data.nPopulations && power.generationClasses == classesToTest(settings),
                   "the power matrix is sized for the populations and classes");
}

}  // namespace ostrel
