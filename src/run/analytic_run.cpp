#include "run/analytic_run.h"

#include <algorithm>
#include <limits>

#include "analysis/test_schedule.h"
#include "analytic/test_laws.h"

namespace ostrel {

void prepareAnalyticRun(const AnalysisSettings& settings, RunRecords& run) {
  countAlleles(run.data, run.counts);
  constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
  std::fill(run.power.values.begin(), run.power.values.end(), kNone);
  std::fill(run.power.critical.begin(), run.power.critical.end(), kNone);
  const TestSchedule schedule = scheduleTests(settings, run.data, run.counts);
  run.individualRows.clear();
  run.individualRows.reserve(schedule.tests.size() - schedule.firstIndividualTest);
  for (std::size_t t = schedule.firstIndividualTest; t < schedule.tests.size(); ++t) {
    const ScheduledTest& scheduled = schedule.tests[t];
    IndividualResult result;
    result.test = IndividualTest{scheduled.generationClass, scheduled.first, scheduled.individual, scheduled.second};
    result.row.observedRatio = individualObservedRatio(run.data, run.counts, scheduled.individual, scheduled.first,
                                                       scheduled.second, scheduled.generationClass);
    result.row.alpha = kNone;
    result.row.power = kNone;
    result.row.markers = scheduled.markers;
    result.row.stars = "";
    run.individualRows.push_back(result);
  }
}

}  // namespace ostrel
