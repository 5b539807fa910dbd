/*
 * Prepares the run's records for analytic figures; the allele counts come first because the
 * schedule and the rows are both made from them.
 */
#include "run/analytic_run.h"

#include <algorithm>
#include <limits>

#include "analysis/analytic_rows.h"
#include "data/population_counts.h"

namespace ostrel {

TestSchedule prepareAnalyticRun(const RunAnswers& answers, RunRecords& run, TaskPool& pool) {
  countAlleles(run.data, run.counts);
  constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
  // std::fill keeps the size, so both vectors must already have their full length.
  std::fill(run.power.values.begin(), run.power.values.end(), kNone);
  std::fill(run.power.critical.begin(), run.power.critical.end(), kNone);
  TestSchedule schedule = scheduleTests(answers, run.data, run.counts);
  run.individualRows = analyticRows(run.data, run.counts, schedule, pool);
  return schedule;
}

}  // namespace ostrel
