#include "analysis/analysis_settings.h"

#include "util/invariant.h"

namespace ostrel {

void checkAnalysisSettings(const AnalysisSettings& settings) {
  OSTREL_INVARIANT(settings.replications >= kMinReplications, "at least 100 replications");
  OSTREL_INVARIANT(settings.alphaDivisor >= 1 && settings.alphaDivisor <= settings.replications,
                   "1 <= alphaDivisor <= replications");
  OSTREL_INVARIANT(settings.generations <= kMaxGenerations, "at most 5 generation classes");
}

void checkPhasePreconditions(const AnalysisSettings& settings, const GenotypeData& data, const PowerMatrix& power) {
  checkAnalysisSettings(settings);
  OSTREL_INVARIANT(power.nPopulations == data.nPopulations && power.generations == classesToTest(settings),
                   "the power matrix is sized for the populations and classes");
}

}  // namespace ostrel
