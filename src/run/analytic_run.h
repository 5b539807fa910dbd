#pragma once
// A run by --method analytic: no simulation and no report. The records the
// tables and the page are made from are filled without a random number: the
// allele counts, every row of the individual table with its observed ratio and
// markers, and the Monte-Carlo figures (alpha, power, critical values) NaN, so
// that the tables write NA for them and only the analytic figures remain.
#include <cstdint>

#include "analysis/run_answers.h"
#include "run/run_driver.h"

namespace ostrel {

// Needs a loaded run (loadRun) without a load failure.
void prepareAnalyticRun(const RunAnswers& answers, std::int32_t threads, RunRecords& run);

}  // namespace ostrel
