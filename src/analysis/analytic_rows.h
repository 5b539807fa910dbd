#pragma once
// The rows of the individual table for a run without a simulation: every
// individual test of the schedule with its observed ratio and markers, and the
// Monte-Carlo figures (alpha, power) NaN, so that only analytic figures stand
// beside them.
#include "analysis/schedule.h"
#include "analysis/test_outcomes.h"
#include "data/genotype_data.h"
#include "data/population_counts.h"
#include "util/task_pool.h"

namespace ostrel {

// One row per individual test of `schedule`, in its order, computed on `pool`.
// The rows depend on the data alone, not on the pool's thread count.
IndividualResults analyticRows(const GenotypeData& data, const PopulationCounts& counts, const TestSchedule& schedule,
                               TaskPool& pool);

}  // namespace ostrel
