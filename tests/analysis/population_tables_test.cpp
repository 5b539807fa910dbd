// The per-population draw tables: which markers get them under a memory
// budget, that their draws are the enumeration's, and that markers left
// without tables (drawn the long way) give the same report as the plain engine,
// as do populations cut into several groups of tests.
#include "analysis/population_tables.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/analysis_fixture.h"
#include "analysis/individual_tests.h"
#include "analysis/pairwise_power.h"
#include "model/genotype_simulation.h"
#include "oracle/straightforward_engine.h"
#include "run/report_writer.h"

namespace ostrel {
namespace {

using analysis_test::Captured;
using analysis_test::Fixture;
using analysis_test::loadFixture;

// Markers with 2 (M2), 6 (M6) and 3 (M3) alleles, in that order of appearance;
// population "west" has nobody typed at M3.
const char* const kThreeMarkers =
    "w1 west M2 1 2\nw1 west M6 1 2\n"
    "w2 west M2 2 2\nw2 west M6 3 4\n"
    "w3 west M2 1 1\nw3 west M6 5 6\n"
    "e1 east M2 1 2\ne1 east M6 2 2\ne1 east M3 7 8\n"
    "e2 east M2 2 2\ne2 east M6 6 1\ne2 east M3 9 9\n"
    "e3 east M6 4 4\ne3 east M3 8 7\n"
    "n1 north M2 1 1\nn1 north M6 3 3\nn1 north M3 9 7\n"
    "n2 north M2 2 1\nn2 north M3 8 8\n";

// A marker costs one population table per population plus one thread table per thread, so the
// result grows with both counts. The tests add these sums to place a budget exactly on, or one
// byte below, the point where another marker fits.
std::int64_t bytesFor(std::int32_t alleles, std::int32_t populations, std::int32_t threads) {
  const std::int64_t genotypes = genotypeCount(alleles);
  return populations * populationTableBytes(genotypes) + threads * threadTableBytes(genotypes);
}

TEST(PopulationTables, SmallestMarkersGetTablesWhileTheBudgetLasts) {
  const Fixture f = loadFixture(kThreeMarkers);
  // Entries stand in order of appearance, M2, M6, M3, whatever order the budget is spent in. They
  // are copied to int so that they compare with plain 0 and 1 lists.
  const auto tabled = [&](std::int64_t budget) {
    const TableLayout layout = planTables(f.data, 2, budget);
    return std::vector<int>(layout.tabled.begin(), layout.tabled.end());
  };
  const std::int64_t two = bytesFor(2, 3, 2);
  const std::int64_t three = bytesFor(3, 3, 2);
  const std::int64_t six = bytesFor(6, 3, 2);
  EXPECT_EQ(tabled(0), (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(tabled(two), (std::vector<int>{1, 0, 0}));
  // M3 is served before M6 although it appears later, because three alleles need less memory than
  // six.
  EXPECT_EQ(tabled(two + three), (std::vector<int>{1, 0, 1}));
  // One byte short leaves M6 out entirely; a marker never gets tables for only some populations.
  EXPECT_EQ(tabled(two + three + six - 1), (std::vector<int>{1, 0, 1}));
  EXPECT_EQ(tabled(two + three + six), (std::vector<int>{1, 1, 1}));
  // Genotype positions leave no room for markers without tables.
  const TableLayout some = planTables(f.data, 2, two + three);
  // Two alleles give 3 genotypes and three give 6. M2 starts at 0, M6 has no tables and so adds
  // nothing to the 3 after M2, M3 fills 3 to 8, and the last entry, 9, is the total.
  EXPECT_EQ(some.genotypeOffset, (std::vector<std::int64_t>{0, 3, 3, 9}));
}

TEST(PopulationTables, EveryDrawMatchesTheEnumerationOfItsPopulationAndMarker) {
  const Fixture f = loadFixture(kThreeMarkers);
  TaskPool pool(2);
  PopulationTables tables;
  // This budget is ample for all three markers, so only missing data can make a pair undrawable
  // below.
  buildPopulationTables(f.data, f.counts, planTables(f.data, 2, std::int64_t{1} << 30), pool, tables);
  for (std::int32_t p = 0; p < f.data.nPopulations; ++p) {
    for (std::int32_t m = 0; m < f.data.nMarkers; ++m) {
      const std::size_t pm = popMarker(f.counts, p, m);
      // West at M3 is the pair without data: it must be reported as not drawable, and is then
      // skipped because there are no counts to enumerate.
      ASSERT_EQ(isDrawable(tables, p, m), f.counts.hasData[pm] != 0) << p << "," << m;
      if (!f.counts.hasData[pm]) continue;
      const std::int32_t k = f.data.nalleles[static_cast<std::size_t>(m)];
      // A fresh generator per pair gives each pair the same 2000 values, so a failure does not
      // depend on the pairs before it.
      UniformRandom rng;
      for (int n = 0; n < 2000; ++n) {
        const double u = uniformRandom(rng);
        Genotype expected;
        DrawFailure failure;
        ASSERT_TRUE(findPure(u, absFreqRow(f.counts, p, m), k, f.counts.indcount[pm], expected, failure));
        // Both methods get the same u, so they must agree draw by draw, not just in distribution.
        ASSERT_EQ(drawFromTable(pureDrawTable(tables, p, m), u), genotypeIndex(expected, k)) << p << "," << m;
      }
    }
  }
}

struct BudgetRow {
  const char* name;
  std::int64_t budget;
  std::int32_t generations;
  std::int32_t threads;
  // Rows that leave this out keep their populations in large groups.
  std::int32_t testsPerGroup = 4096;
};

// GoogleTest finds this by argument-dependent lookup and shows the row's name in failures instead
// of its raw bytes.
void PrintTo(const BudgetRow& row, std::ostream* out) { *out << row.name; }

class EngineUnderBudget : public ::testing::TestWithParam<BudgetRow> {};

// Each engine carries one generator through the pairwise and then the individual tests, so both
// sides must make the calls in the same order. A single extra or missing draw in the first
// analysis would shift all draws of the second.
TEST_P(EngineUnderBudget, GivesThePlainEnginesReportConsoleAndGeneratorState) {
  const BudgetRow& row = GetParam();
  Fixture fast = loadFixture(kThreeMarkers, row.generations);
  fast.tuning.threads = row.threads;
  fast.tuning.tableMemoryBudget = row.budget;
  fast.tuning.testsPerGroup = row.testsPerGroup;
  // The plain side needs its own fixture because the pairwise analysis writes into the fixture's
  // power matrix.
  Fixture plain = loadFixture(kThreeMarkers, row.generations);
  Captured fastOut;
  Captured plainOut;
  UniformRandom fastRng;
  UniformRandom plainRng;
  pairwisePowerAnalysis(fast.answers, fast.tuning, fastOut.writer(fast.data), fast.data, fast.counts, fast.power,
                        fastRng);
  writePowerTables(fast.answers, fastOut.channels(), fast.data, fast.power);
  individualAncestryTests(fast.answers, fast.tuning, fastOut.writer(fast.data), fast.data, fast.counts, fastRng,
                          nullptr);
  oracle::pairwisePowerStraightforward(plain.answers, plain.tuning, plainOut.writer(plain.data), plain.data,
                                       plain.counts, plain.power, plainRng);
  writePowerTables(plain.answers, plainOut.channels(), plain.data, plain.power);
  oracle::individualTestsStraightforward(plain.answers, plain.tuning, plainOut.writer(plain.data), plain.data,
                                         plain.counts, plainRng, nullptr);
  EXPECT_EQ(fastOut.report(), plainOut.report());
  EXPECT_EQ(fastOut.console(), plainOut.console());
  // Equal states also catch surplus draws at the very end, which no printed value would show.
  EXPECT_TRUE(fastRng == plainRng);
}

// The byte sums use three populations and two threads, matching the data and that row's thread
// count; change them together. Each individual faces two other populations, so 4 tests per group
// hold two members. Row names become test names, so they must be unique and use only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Budgets, EngineUnderBudget,
                         ::testing::Values(BudgetRow{"no_tables_G1", 0, 1, 2}, BudgetRow{"no_tables_G3", 0, 3, 4},
                                           BudgetRow{"two_of_three_markers_G3", bytesFor(2, 3, 2) + bytesFor(3, 3, 2),
                                                     3, 2},
                                           BudgetRow{"all_tables_G5", std::int64_t{1} << 30, 5, 1},
                                           // Populations cut into groups of one and of two members.
                                           BudgetRow{"one_member_groups_G2", std::int64_t{1} << 30, 2, 2, 1},
                                           BudgetRow{"two_member_groups_G3_no_tables", 0, 3, 4, 4}),
                         [](const ::testing::TestParamInfo<BudgetRow>& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace ostrel
