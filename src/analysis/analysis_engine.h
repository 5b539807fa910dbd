#pragma once
// The two simulation phases of a run, as the run driver calls them. The program
// has one engine; tests put a slow, plainly written one beside it and demand the
// identical report, and wrap the phases to tamper with what they see.
#include <functional>

#include "analysis/individual_tests.h"
#include "analysis/pairwise_power.h"

namespace ostrel {

using PairwisePhase =
    std::function<PhaseEnd(const RunAnswers&, const EngineTuning&, const ReportSink&, const GenotypeData&,
                           const PopulationCounts&, PowerMatrix&, UniformRandom&)>;
using IndividualPhase =
    std::function<PhaseEnd(const RunAnswers&, const EngineTuning&, const ReportSink&, const GenotypeData&,
                           const PopulationCounts&, UniformRandom&, IndividualResults*)>;

struct AnalysisEngine {
  PairwisePhase pairwise = pairwisePowerAnalysis;
  IndividualPhase individual = individualAncestryTests;
};

}  // namespace ostrel
