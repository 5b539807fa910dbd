#include "run/analytic_run.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include "analysis/schedule.h"
#include "analytic/ratio_laws.h"
#include "util/task_pool.h"

namespace ostrel {

namespace {

// The rows of the tests [from, to) of one (class, sample): their sources
// interleaved, so one table of terms per source serves all of them.
void fillSampleRows(const TestSchedule& schedule, std::size_t from, std::size_t to, RunRecords& run) {
  constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
  std::vector<ObservedTerms> terms(static_cast<std::size_t>(run.data.nPopulations));
  std::vector<std::uint8_t> haveTerms(terms.size(), 0);
  for (std::size_t t = from; t < to; ++t) {
    const ScheduledTest& scheduled = schedule.tests[t];
    IndividualResult& result = run.individualRows[t - schedule.firstIndividualTest];
    result.test = IndividualTest{scheduled.generationClass, scheduled.first, scheduled.individual, scheduled.second};
    const auto source = static_cast<std::size_t>(scheduled.second);
    if (haveTerms[source] == 0) {
      terms[source] = observedTerms(run.data, run.counts, scheduled.first, scheduled.second, scheduled.generationClass);
      haveTerms[source] = 1;
    }
    result.row.observedRatio = individualObservedRatio(run.data, run.counts, scheduled.individual, terms[source]);
    result.row.tailFraction = kNone;
    result.row.power = kNone;
    result.row.markers = scheduled.markers;
    result.row.stars = "";
  }
}

}  // namespace

void prepareAnalyticRun(const RunAnswers& answers, std::int32_t threads, RunRecords& run) {
  countAlleles(run.data, run.counts);
  constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
  std::fill(run.power.values.begin(), run.power.values.end(), kNone);
  std::fill(run.power.critical.begin(), run.power.critical.end(), kNone);
  const TestSchedule schedule = scheduleTests(answers, run.data, run.counts);
  run.individualRows.assign(schedule.tests.size() - schedule.firstIndividualTest, IndividualResult{});
  // The tests of a (class, sample) follow one another; each such group is
  // filled by one thread, and each row depends on the data alone, so the rows
  // do not depend on the thread count.
  std::vector<std::size_t> groupStart;
  for (std::size_t t = schedule.firstIndividualTest; t < schedule.tests.size(); ++t) {
    if (t == schedule.firstIndividualTest ||
        schedule.tests[t].generationClass != schedule.tests[t - 1].generationClass ||
        schedule.tests[t].first != schedule.tests[t - 1].first) {
      groupStart.push_back(t);
    }
  }
  groupStart.push_back(schedule.tests.size());
  // Declared after what its tasks read, so that it joins them first.
  TaskPool pool(threads);
  TaskBatch batch;
  for (std::size_t g = 0; g + 1 < groupStart.size(); ++g) {
    pool.submit(batch, [&, g](std::int32_t) { fillSampleRows(schedule, groupStart[g], groupStart[g + 1], run); });
  }
  pool.wait(batch);
}

}  // namespace ostrel
