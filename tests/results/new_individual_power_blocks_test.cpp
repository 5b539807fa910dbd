// power_new of whole runs: the per-block saddlepoint of many markers (an average member's
// law, each member's less its missing markers) against each member's own laws, the
// figures independent of the thread count, and the pair tests against their own laws.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "analysis/analytic_figures.h"
#include "analysis/new_individual_power.h"
#include "analytic/ratio_laws.h"
#include "analytic/tail_distribution.h"
#include "results/results_fixture.h"
#include "support/test_files.h"

namespace ostrel {
namespace {

using testing::TempDir;

// SNPs whose frequencies drift apart between populations, about 2 % of the genotypes missing.
std::string snpData(std::int32_t populations, std::int32_t members, std::int32_t markers, std::uint64_t seed) {
  std::uint64_t state = seed;
  const auto uniform = [&state]() {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(state >> 11) / 9007199254740992.0;
  };
  std::vector<double> frequency(static_cast<std::size_t>(populations * markers));
  for (std::int32_t m = 0; m < markers; ++m) {
    const double ancestral = 0.1 + 0.8 * uniform();
    for (std::int32_t p = 0; p < populations; ++p) {
      frequency[static_cast<std::size_t>(p * markers + m)] =
          std::clamp(ancestral + 0.3 * (uniform() - 0.5), 0.02, 0.98);
    }
  }
  std::string text;
  for (std::int32_t p = 0; p < populations; ++p) {
    for (std::int32_t i = 0; i < members; ++i) {
      for (std::int32_t m = 0; m < markers; ++m) {
        if (uniform() < 0.02) continue;
        const double f = frequency[static_cast<std::size_t>(p * markers + m)];
        char line[96];
        std::snprintf(line, sizeof line, "p%di%d pop%d M%d %d %d\n", p, i, p, m, uniform() < f ? 1 : 2,
                      uniform() < f ? 1 : 2);
        text += line;
      }
    }
  }
  return text;
}

// Each test's critical value from its own laws, as the report's analytic figures find it.
double criticalOf(const results_test::WholeRun& run, std::size_t n) {
  const IndividualTest& test = run.records.individualRows[n].test;
  const TestLaws laws = individualTestLaws(run.records.data, run.records.counts, test.individual, test.sample,
                                           test.source, test.generationClass);
  return analyticTest(laws.null, laws.alternative, 0.0, 20).critical.value;
}

// A population of 1,200 SNPs runs by the block's expanded cumulants: its members' power_new
// is that of an average member less the markers each lacks. Each member's own laws (its own
// alleles out of the sample's counts) give nearly the same: one member's alleles shift a sum
// over a thousand markers by about 1 / n of its spread.
TEST(NewIndividualPowerBlocks, ManyMarkersAgreeWithEachMembersOwnLaws) {
  TempDir work;
  const auto file = work.path() / "snps.txt";
  testing::writeFile(file, snpData(3, 12, 1200, 5));
  const auto run = results_test::wholeRun(file, 2, 100, 0.05);
  const AnalyticFigures figures = results_test::analyticFiguresOn(run->input(), 1);
  const AnalyticFigures threaded = results_test::analyticFiguresOn(run->input(), 3);
  ASSERT_EQ(figures.rows.size(), run->records.individualRows.size());
  double largest = 0.0;
  double sumGap = 0.0;
  double sumPower = 0.0;
  for (std::size_t n = 0; n < figures.rows.size(); ++n) {
    const AnalyticRowFigures& row = figures.rows[n];
    EXPECT_EQ(row.powerNew, threaded.rows[n].powerNew) << "row " << n;
    const IndividualTest& test = run->records.individualRows[n].test;
    std::vector<std::int32_t> shared;
    for (std::int32_t m = 0; m < run->records.data.nMarkers; ++m) {
      if (run->records.counts.hasData[popMarker(run->records.counts, test.sample, m)] != 0 &&
          run->records.counts.hasData[popMarker(run->records.counts, test.source, m)] != 0) {
        shared.push_back(m);
      }
    }
    NewPowerBlock own =
        newPowerBlock(run->records.data, run->records.counts, test.sample, test.source, test.generationClass, shared);
    const double direct = newIndividualPower(own, test.individual, criticalOf(*run, n));
    const double gap = std::fabs(row.powerNew - direct);
    EXPECT_LE(gap, 0.03) << "row " << n << ": block " << row.powerNew << ", own laws " << direct;
    largest = std::max(largest, gap);
    sumGap += gap;
    sumPower += row.powerNew;
  }
  const double rows = static_cast<double>(figures.rows.size());
  std::printf(
      "[ 1,200 SNPs, 12 members ] power_new of the block against each member's own laws: mean gap %.4f, "
      "largest %.4f (mean power_new %.4f over %zu rows)\n",
      sumGap / rows, largest, sumPower / rows, figures.rows.size());
  // The fixture must leave power room to move.
  EXPECT_LT(sumPower / rows, 0.999);
}

// Pair tests: the new individual joins the tested sample; its power_new is the tail of its own
// laws at the pair's analytic critical value, on any number of threads.
TEST(NewIndividualPowerBlocks, PairCellsAreTheTailOfTheirOwnLaws) {
  TempDir work;
  const auto file = work.path() / "snps.txt";
  testing::writeFile(file, snpData(3, 10, 60, 9));
  const auto run = results_test::wholeRun(file, 2, 100, 0.05);
  const AnalyticFigures figures = results_test::analyticFiguresOn(run->input(), 1);
  const AnalyticFigures threaded = results_test::analyticFiguresOn(run->input(), 4);
  const PowerMatrix& layout = run->records.power;
  std::size_t lower = 0;
  std::size_t cells = 0;
  for (std::int32_t k = 0; k < 2; ++k) {
    for (std::int32_t p = 0; p < 3; ++p) {
      for (std::int32_t q = 0; q < 3; ++q) {
        if (p == q) continue;
        const AnalyticPowerCell& cell = figures.cells[powerCell(layout, p, q, k)];
        EXPECT_EQ(cell.powerNew, threaded.cells[powerCell(layout, p, q, k)].powerNew);
        std::vector<std::int32_t> markers;
        std::vector<MarkerLaw> laws;
        for (std::int32_t m = 0; m < run->records.data.nMarkers; ++m) {
          if (run->records.counts.hasData[popMarker(run->records.counts, p, m)] != 0 &&
              run->records.counts.hasData[popMarker(run->records.counts, q, m)] != 0) {
            markers.push_back(m);
          }
        }
        for (const std::int32_t m : markers) {
          laws.push_back(newTermLaw(run->records.data, run->records.counts, p, q, k, m, -1, SourceSampling::kExact));
        }
        const double direct = lowerTail(tailDistribution(laws), cell.critical).lower;
        EXPECT_NEAR(cell.powerNew, direct, 1e-9) << p << " against " << q << ", class " << k;
        EXPECT_GE(cell.powerNew, 0.0);
        EXPECT_LE(cell.powerNew, 1.0);
        lower += cell.powerNew < cell.power ? 1 : 0;
        ++cells;
      }
    }
  }
  // Sixty SNPs and ten members: the newcomer is detected less often in most cells.
  EXPECT_GT(lower, cells / 2);
}

}  // namespace
}  // namespace ostrel
