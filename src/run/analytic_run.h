#pragma once
// A run by --method analytic: no simulation and no report. The records the
// tables and the page are made from are filled without a random number: the
// allele counts, every row of the individual table with its observed ratio and
// markers (analyticRows), and the Monte-Carlo figures (alpha, power, critical
// values) NaN, so that the tables write NA for them and only the analytic
// figures remain.
#include "analysis/run_answers.h"
#include "analysis/schedule.h"
#include "run/run_driver.h"
#include "util/task_pool.h"

namespace ostrel {

// Needs a loaded run (loadRun) without a load failure. Returns the run's schedule,
// which the analytic figures follow too.
TestSchedule prepareAnalyticRun(const RunAnswers& answers, RunRecords& run, TaskPool& pool);

}  // namespace ostrel
