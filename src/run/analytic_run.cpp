#include "run/analytic_run.h"

#include <algorithm>
#include <cstdint>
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
  // The tests of a (class, sample) follow one another, their sources interleaved:
  // one table of terms per source serves all of them.
  std::vector<ObservedTerms> terms;
  std::vector<std::uint8_t> haveTerms;
  std::int32_t termsClass = -1;
  std::int32_t termsSample = -1;
  for (std::size_t t = schedule.firstIndividualTest; t < schedule.tests.size(); ++t) {
    const ScheduledTest& scheduled = schedule.tests[t];
    IndividualResult result;
    result.test = IndividualTest{scheduled.generationClass, scheduled.first, scheduled.individual, scheduled.second};
    if (scheduled.generationClass != termsClass || scheduled.first != termsSample) {
      termsClass = scheduled.generationClass;
      termsSample = scheduled.first;
      terms.assign(static_cast<std::size_t>(run.data.nPopulations), ObservedTerms{});
      haveTerms.assign(static_cast<std::size_t>(run.data.nPopulations), 0);
    }
    const auto source = static_cast<std::size_t>(scheduled.second);
    if (haveTerms[source] == 0) {
      terms[source] = observedTerms(run.data, run.counts, scheduled.first, scheduled.second, scheduled.generationClass);
      haveTerms[source] = 1;
    }
    result.row.observedRatio = individualObservedRatio(run.data, run.counts, scheduled.individual, terms[source]);
    result.row.alpha = kNone;
    result.row.power = kNone;
    result.row.markers = scheduled.markers;
    result.row.stars = "";
    run.individualRows.push_back(result);
  }
}

}  // namespace ostrel
