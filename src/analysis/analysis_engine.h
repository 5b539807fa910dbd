#pragma once
#include "analysis/individual_tests.h"
#include "analysis/pairwise_power.h"

namespace ostrel {

// The two simulation phases of a run. The program has one engine; tests put a
// slow, plainly written one beside it and demand the identical report.
using SimulationPhase = void (*)(const AnalysisSettings&, const OutputChannels&, const GenotypeData&,
                                 const PopulationCounts&, ReplicateArrays&, PowerMatrix&, UniformRandom&);

struct AnalysisEngine {
  SimulationPhase pairwise = pairwisePowerAnalysis;
  SimulationPhase individual = individualAncestryTests;
};

}  // namespace ostrel
