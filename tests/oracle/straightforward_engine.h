#pragma once
// The analyses written as plainly as possible: every draw enumerates the
// marker's genotypes and takes fresh logarithms, one test after another on one
// thread, each array fully sorted. Slow by design; the program's engine must
// produce the identical report, console and generator state.
#include "analysis/analysis_engine.h"

namespace ostrel::oracle {

PhaseEnd pairwisePowerStraightforward(const RunAnswers& answers, const EngineTuning& tuning, const ReportSink& report,
                                      const GenotypeData& data, const PopulationCounts& counts, PowerMatrix& power,
                                      UniformRandom& rng);

PhaseEnd individualTestsStraightforward(const RunAnswers& answers, const EngineTuning& tuning, const ReportSink& report,
                                        const GenotypeData& data, const PopulationCounts& counts, UniformRandom& rng,
                                        IndividualResults* rows);

inline AnalysisEngine straightforwardEngine() {
  return AnalysisEngine{pairwisePowerStraightforward, individualTestsStraightforward};
}

}  // namespace ostrel::oracle
