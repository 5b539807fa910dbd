#include "analysis/analytic_rows.h"

#include <cstdint>
#include <limits>
#include <vector>

#include "analytic/ratio_laws.h"

namespace ostrel {
namespace {

// The rows of the tests [from, to) of one (class, sample): their sources
// interleaved, so one table of terms per source serves all of them.
void fillSampleRows(const GenotypeData& data, const PopulationCounts& counts, const TestSchedule& schedule,
                    std::size_t from, std::size_t to, IndividualResults& rows) {
  constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
  std::vector<ObservedTerms> terms(static_cast<std::size_t>(data.nPopulations));
  std::vector<std::uint8_t> haveTerms(terms.size(), 0);
  for (std::size_t t = from; t < to; ++t) {
    const ScheduledTest& scheduled = schedule.tests[t];
    IndividualResult& result = rows[t - schedule.firstIndividualTest];
    result.test = IndividualTest{scheduled.generationClass, scheduled.first, scheduled.individual, scheduled.second};
    const auto source = static_cast<std::size_t>(scheduled.second);
    if (haveTerms[source] == 0) {
      terms[source] = observedTerms(data, counts, scheduled.first, scheduled.second, scheduled.generationClass);
      haveTerms[source] = 1;
    }
    result.row.observedRatio = individualObservedRatio(data, counts, scheduled.individual, terms[source]);
    result.row.tailFraction = kNone;
    result.row.power = kNone;
    result.row.markers = scheduled.markers;
    result.row.stars = "";
  }
}

}  // namespace

IndividualResults analyticRows(const GenotypeData& data, const PopulationCounts& counts, const TestSchedule& schedule,
                               TaskPool& pool) {
  IndividualResults rows(schedule.tests.size() - schedule.firstIndividualTest, IndividualResult{});
  // The tests of a (class, sample) follow one another; each such group is
  // filled by one task, and each row depends on the data alone.
  std::vector<std::size_t> groupStart;
  for (std::size_t t = schedule.firstIndividualTest; t < schedule.tests.size(); ++t) {
    if (t == schedule.firstIndividualTest ||
        schedule.tests[t].generationClass != schedule.tests[t - 1].generationClass ||
        schedule.tests[t].first != schedule.tests[t - 1].first) {
      groupStart.push_back(t);
    }
  }
  groupStart.push_back(schedule.tests.size());
  TaskBatch batch;
  for (std::size_t g = 0; g + 1 < groupStart.size(); ++g) {
    pool.submit(batch, [&, g](std::int32_t) {
      fillSampleRows(data, counts, schedule, groupStart[g], groupStart[g + 1], rows);
    });
  }
  pool.wait(batch);
  return rows;
}

}  // namespace ostrel
