#pragma once
#include "analysis/engine_tuning.h"
#include "analysis/report_sink.h"
#include "analysis/run_answers.h"
#include "analysis/test_outcomes.h"
#include "data/genotype_data.h"
#include "data/population_counts.h"
#include "model/uniform_random.h"

namespace ostrel {

// For every ordered pair of populations (i, j) and every generation class k,
// simulates R individuals and stores in power[i][j][k] (k >= 1) and
// power[i][j][0] the power of the likelihood-ratio test to reject i as the only
// origin. Per replicate and marker used by the pair, it draws from i, from j,
// then from mixture class k (from i at k = 0): 3 x R x markersUsed numbers per
// test. Tells `report` as each test begins and ends and the markers each pair
// shares, in report order. Ends at the first failed draw in report order (see
// PhaseEnd). The random stream it draws is laid out in draw_counts.h.
PhaseEnd pairwisePowerAnalysis(const RunAnswers& answers, const EngineTuning& tuning, const ReportSink& report,
                               const GenotypeData& data, const PopulationCounts& counts, PowerMatrix& power,
                               UniformRandom& rng);

// How the pair phase begins, for the engine and a merge's replay alike: checks
// what the phase assumes and tells `report` the phase begins. Where no pair
// test runs (fewer than two populations, or no class), tells the markers line
// of every pair and returns false.
bool beginPairTests(const RunAnswers& answers, const ReportSink& report, const GenotypeData& data,
                    const PopulationCounts& counts, const PowerMatrix& power);

}  // namespace ostrel
