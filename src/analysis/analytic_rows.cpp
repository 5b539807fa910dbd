/*
 * Observed ratios are summed stretch by stretch on the pool, then copied into the table's rows.
 * Each ordered pair of distinct populations owns one zeroed block of sums. For each stretch, one
 * batch of tasks fills the per-population logs and a second adds that stretch to each pair's
 * block. A final pass on the calling thread finds each test's schedule index and writes its row.
 */
#include "analysis/analytic_rows.h"

#include <cstdint>
#include <limits>
#include <vector>

#include "analytic/observed_ratios.h"

namespace ostrel {

IndividualResults analyticRows(const GenotypeData& data, const PopulationCounts& counts, const TestSchedule& schedule,
                               TaskPool& pool) {
  constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
  // Individual tests fill the schedule's tail, so test t has row t - firstIndividualTest.
  IndividualResults rows(schedule.tests.size() - schedule.firstIndividualTest, IndividualResult{});
  const std::int32_t populations = data.nPopulations;
  const std::int32_t classes = schedule.classes;
  const auto classCount = static_cast<std::size_t>(classes);
  // The sums of every (sample, source), [member * classes + class], carried from
  // stretch to stretch; each is added to by one task a stretch, whichever thread
  // runs it, so the rows depend on the data alone.
  struct Pair {
    std::int32_t sample;
    std::int32_t source;
    std::vector<double> sums;
  };
  std::vector<Pair> pairs;
  for (std::int32_t g = 0; g < populations; ++g) {
    const std::size_t members = counts.popMembers[static_cast<std::size_t>(g)].size();
    for (std::int32_t gg = 0; gg < populations; ++gg) {
      if (g != gg) pairs.push_back(Pair{g, gg, std::vector<double>(members * classCount, 0.0)});
    }
  }
  if (!rows.empty()) {
    const ObservedLayout layout = observedLayout(data, classes);
    PureLogs logs;
    // Sized for the stretch with the most codes, so one buffer serves them all.
    for (const std::uint32_t codes : layout.stretchCodes) logs.codes = std::max<std::size_t>(logs.codes, codes);
    logs.logs.assign(static_cast<std::size_t>(populations) * logs.codes, 0.0L);
    std::vector<ObservedScratch> scratch(static_cast<std::size_t>(pool.threads()));
    for (std::size_t stretch = 0; stretch + 1 < layout.stretchStart.size(); ++stretch) {
      TaskBatch pure;
      for (std::int32_t p = 0; p < populations; ++p) {
        pool.submit(pure, [&, p, stretch](std::int32_t) { fillPureLogs(data, counts, layout, stretch, p, logs); });
      }
      // The sum tasks read the logs, so every population's must be filled first.
      pool.wait(pure);
      TaskBatch sums;
      for (Pair& pair : pairs) {
        pool.submit(sums, [&, stretch](std::int32_t worker) {
          addObservedStretch(data, counts, layout, stretch, logs, pair.sample, pair.source, pair.sums,
                             scratch[static_cast<std::size_t>(worker)]);
        });
      }
      // The next stretch overwrites the logs and adds to the same sums, so this one must finish
      // first.
      pool.wait(sums);
    }
  }
  std::size_t pairAt = 0;
  for (std::int32_t g = 0; g < populations; ++g) {
    const std::vector<std::int32_t>& members = counts.popMembers[static_cast<std::size_t>(g)];
    for (std::int32_t gg = 0; gg < populations; ++gg) {
      if (g == gg) continue;
      // Pairs were pushed in this same loop order, so a running index finds them; it must advance
      // once per pair, even with no rows.
      const Pair& pair = pairs[pairAt++];
      for (std::int32_t s = 0; s < classes && !rows.empty(); ++s) {
        for (std::size_t n = 0; n < members.size(); ++n) {
          const std::size_t t = individualTestIndex(schedule, s, g, n, gg);
          const ScheduledTest& scheduled = schedule.tests[t];
          IndividualResult& result = rows[t - schedule.firstIndividualTest];
          result.test = IndividualTest{s, g, scheduled.individual, gg};
          // With 3 classes, member 2 at class 1 reads sums[2 * 3 + 1], the eighth value.
          result.row.observedRatio = pair.sums[n * classCount + static_cast<std::size_t>(s)];
          result.row.tailFraction = kNone;
          result.row.power = kNone;
          result.row.markers = scheduled.markers;
          result.row.stars = "";
        }
      }
    }
  }
  return rows;
}

}  // namespace ostrel
