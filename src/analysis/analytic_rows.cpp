#include "analysis/analytic_rows.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "analytic/ratio_laws.h"

namespace ostrel {
namespace {

// The rows of the tests [from, to) of one (class, sample), source by source, so
// that one table of terms serves every member and only one is held at a time.
void fillSampleRows(const GenotypeData& data, const PopulationCounts& counts, const TestSchedule& schedule,
                    std::size_t from, std::size_t to, IndividualResults& rows) {
  constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
  for (std::int32_t source = 0; source < data.nPopulations; ++source) {
    std::optional<ObservedTerms> terms;
    for (std::size_t t = from; t < to; ++t) {
      const ScheduledTest& scheduled = schedule.tests[t];
      if (scheduled.second != source) continue;
      if (!terms) terms = observedTerms(data, counts, scheduled.first, source, scheduled.generationClass);
      IndividualResult& result = rows[t - schedule.firstIndividualTest];
      result.test = IndividualTest{scheduled.generationClass, scheduled.first, scheduled.individual, source};
      result.row.observedRatio = individualObservedRatio(data, counts, scheduled.individual, *terms);
      result.row.tailFraction = kNone;
      result.row.power = kNone;
      result.row.markers = scheduled.markers;
      result.row.stars = "";
    }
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
