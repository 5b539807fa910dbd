#include "run/analytic_run.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

#include "analysis/test_schedule.h"
#include "analytic/test_laws.h"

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
    result.row.alpha = kNone;
    result.row.power = kNone;
    result.row.markers = scheduled.markers;
    result.row.stars = "";
  }
}

}  // namespace

void prepareAnalyticRun(const AnalysisSettings& settings, RunRecords& run) {
  countAlleles(run.data, run.counts);
  constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
  std::fill(run.power.values.begin(), run.power.values.end(), kNone);
  std::fill(run.power.critical.begin(), run.power.critical.end(), kNone);
  const TestSchedule schedule = scheduleTests(settings, run.data, run.counts);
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
  std::atomic<std::size_t> next{0};
  std::mutex failureLock;
  std::exception_ptr failure;
  const auto work = [&] {
    try {
      for (std::size_t g = next++; g + 1 < groupStart.size(); g = next++) {
        fillSampleRows(schedule, groupStart[g], groupStart[g + 1], run);
      }
    } catch (...) {
      const std::lock_guard<std::mutex> guard(failureLock);
      if (!failure) failure = std::current_exception();
      next = groupStart.size();
    }
  };
  std::vector<std::thread> pool;
  for (std::int32_t w = 1; w < settings.threads; ++w) pool.emplace_back(work);
  work();
  for (std::thread& thread : pool) thread.join();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace ostrel
