// What the tables add to the report's numbers: p-values from the report's
// alpha, best sources with their ties, q-values per class, and the checks that
// the rows are the run's rows in the report's order.
#include "results/derived_results.h"

#include <gtest/gtest.h>

#include <utility>

#include "results/results_fixture.h"

namespace ostrel {
namespace {

using results_test::handRun;
using results_test::kLakes;

IndividualRow plainRow(const IndividualTest&) { return IndividualRow{}; }

// alpha = count / R as the engine divides it: the p-value is (count + 1) / (R + 1) for every
// count at the largest R, where count / R is furthest from a representable fraction.
TEST(DerivedResults, PValuesRecoverTheCountBehindAlpha) {
  for (const std::int32_t replications : {100, 999, 10000}) {
    std::int32_t count = 0;
    auto run = handRun(kLakes, 1, replications, [&](const IndividualTest&) {
      IndividualRow row;
      row.alpha = static_cast<double>(count) / static_cast<double>(replications);
      return row;
    });
    for (count = 0; count <= replications; ++count) {
      for (IndividualResult& result : run.rows) {
        result.row.alpha = static_cast<double>(count) / static_cast<double>(replications);
      }
      DerivedResults derived;
      ASSERT_EQ(deriveResults(run.input(), derived), std::nullopt);
      ASSERT_EQ(derived.figures[0].count, count);
      ASSERT_EQ(derived.figures[0].pValue, static_cast<double>(count + 1) / static_cast<double>(replications + 1));
    }
  }
}

TEST(DerivedResults, BestSourceHasTheLowestRatioAndTiesGoToTheFirstPopulation) {
  // Four populations: every member of "a" is tested against b, c and d.
  const std::string data =
      "a1 a L1 1 2\n"
      "b1 b L1 1 1\n"
      "c1 c L1 2 2\n"
      "d1 d L1 1 3\n";
  // a1: b -1.0, c -2.0, d -2.0 -> c (tie with d); p-values: b lowest (count 0).
  // b1: a 0.5, c 0.5, d 0.5 -> a (three-way tie), lowest p a as well (all equal).
  auto run = handRun(data, 1, 100, [](const IndividualTest& test) {
    IndividualRow row;
    if (test.sample == 0) {
      row.observedRatio = test.source == 1 ? -1.0 : -2.0;
      row.alpha = test.source == 1 ? 0.0 : 0.5;
    } else {
      row.observedRatio = 0.5;
      row.alpha = 0.3;
    }
    return row;
  });
  DerivedResults derived;
  ASSERT_EQ(deriveResults(run.input(), derived), std::nullopt);
  ASSERT_EQ(derived.summaries.size(), 4u);
  const auto sourceOf = [&](std::optional<std::size_t> row) { return run.rows[row.value()].test.source; };
  EXPECT_EQ(sourceOf(derived.summaries[0].bestRow), 2);     // c, not d
  EXPECT_EQ(sourceOf(derived.summaries[0].lowestPRow), 1);  // b
  EXPECT_EQ(sourceOf(derived.summaries[1].bestRow), 0);
  EXPECT_EQ(sourceOf(derived.summaries[1].lowestPRow), 0);
}

TEST(DerivedResults, WithOnePopulationEveryIndividualHasASummaryWithoutASource) {
  auto run = handRun("x1 only L1 1 2\nx1 only L2 3 3\nx2 only L1 1 1\n", 2, 100, plainRow);
  EXPECT_TRUE(run.rows.empty());
  DerivedResults derived;
  ASSERT_EQ(deriveResults(run.input(), derived), std::nullopt);
  ASSERT_EQ(derived.summaries.size(), 4u);  // two individuals, two classes
  EXPECT_FALSE(derived.summaries[0].bestRow.has_value());
  EXPECT_FALSE(derived.summaries[0].lowestPRow.has_value());
  EXPECT_EQ(derived.summaries[0].markersTyped, 2);
  EXPECT_EQ(derived.summaries[1].markersTyped, 1);
  EXPECT_EQ(derived.summaries[3].generationClass, 1);
}

// The q-values of a class come from the rows of that class alone: the same p-values in
// class 1 give the same q-values as in class 0, not those of a family twice as large.
TEST(DerivedResults, QValuesAdjustEachGenerationClassOnItsOwn) {
  auto run = handRun(results_test::kLakes, 2, 100, [](const IndividualTest& test) {
    IndividualRow row;
    row.alpha = test.individual == 0 && test.source == 1 ? 0.0 : 0.5;
    return row;
  });
  DerivedResults derived;
  ASSERT_EQ(deriveResults(run.input(), derived), std::nullopt);
  const std::size_t perClass = run.rows.size() / 2;
  ASSERT_EQ(perClass, 12u);
  // 12 tests per class; the one with count 0 has p = 1/101 and q = 12 x 1/101, less than the others.
  EXPECT_EQ(derived.figures[0].qValue, 12.0 / 1.0 * (1.0 / 101.0));
  EXPECT_EQ(derived.figures[perClass].qValue, derived.figures[0].qValue);
  EXPECT_EQ(derived.figures[1].qValue, 51.0 / 101.0);
}

TEST(DerivedResults, RowsThatAreNotTheRunsAreRefused) {
  auto run = handRun(kLakes, 1, 100, plainRow);
  DerivedResults derived;

  std::swap(run.rows[2], run.rows[3]);
  EXPECT_EQ(deriveResults(run.input(), derived),
            std::optional<std::string>("row 3 of the individual table is out of the report's order"));
  std::swap(run.rows[2], run.rows[3]);

  IndividualResult last = run.rows.back();
  run.rows.pop_back();
  EXPECT_EQ(deriveResults(run.input(), derived),
            std::optional<std::string>("the individual table has fewer rows than the run has tests"));
  run.rows.push_back(last);
  run.rows.push_back(last);
  EXPECT_EQ(deriveResults(run.input(), derived),
            std::optional<std::string>("the individual table has more rows than the run has tests"));
  run.rows.pop_back();

  run.info.generations = 2;
  EXPECT_EQ(deriveResults(run.input(), derived),
            std::optional<std::string>("the power matrix does not match the run's populations and generation classes"));
}

TEST(DerivedResults, StarsLoseTheReportsBlanks) {
  IndividualRow row;
  row.stars = "  **";
  EXPECT_EQ(starsOf(row), "**");
  row.stars = "  *";
  EXPECT_EQ(starsOf(row), "*");
  row.stars = "";
  EXPECT_EQ(starsOf(row), "");
}

}  // namespace
}  // namespace ostrel
