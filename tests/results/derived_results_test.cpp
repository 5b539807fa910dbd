// What the tables add to the report's numbers: p-values from the report's
// alpha, the strongest test with its ties, stars against p-values, the direction,
// small populations, q-values per class, and the checks that
// the rows are the run's rows in the report's order.
#include "results/derived_results.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>

#include "results/results_fixture.h"

namespace ostrel {
namespace {

using results_test::handRun;
using results_test::kLakes;

IndividualRow plainRow(const IndividualTest&) { return IndividualRow{}; }

// The p-value is (count + 1) / (R + 1) from the tail count the engine kept, for every count
// up to R, exactly, whatever alpha = count / R rounded to.
TEST(DerivedResults, PValuesComeFromTheTailCount) {
  for (const std::int32_t replications : {100, 999, 10000}) {
    std::int32_t count = 0;
    auto run = handRun(kLakes, 1, replications, [&](const IndividualTest&) {
      IndividualRow row;
      row.tailFraction = static_cast<double>(count) / static_cast<double>(replications);
      row.tailCount = count;
      return row;
    });
    for (count = 0; count <= replications; ++count) {
      for (IndividualResult& result : run.rows) {
        result.row.tailFraction = static_cast<double>(count) / static_cast<double>(replications);
        result.row.tailCount = count;
      }
      DerivedResults derived;
      ASSERT_EQ(deriveResults(run.input(), derived), std::nullopt);
      ASSERT_EQ(derived.figures[0].count, count);
      ASSERT_EQ(derived.figures[0].pValue, static_cast<double>(count + 1) / static_cast<double>(replications + 1));
    }
  }
}

// The strongest test: the lowest p-value, then the lowest ratio, then the first population. Each
// case sets the (alpha, ratio) of a1's tests against b, c and d.
TEST(DerivedResults, StrongestTestHasTheLowestPValueThenTheLowestRatioThenTheFirstPopulation) {
  struct Case {
    const char* what;
    std::array<std::int64_t, 3> count;  // of 100 replicates, against b, c, d
    std::array<double, 3> ratio;
    const char* stars;  // of every row
    std::int32_t strongestSource;
    bool flagged;
  };
  const Case cases[] = {
      // The lowest p-value wins over a lower ratio: the plot's point and the list agree.
      {"lowest p, not lowest ratio", {4, 30, 30}, {1.5, -3.0, -2.0}, "  *", 1, true},
      {"p tie broken by ratio", {0, 0, 50}, {-1.0, -2.0, -9.0}, "  **", 2, true},
      {"p and ratio tie: first population", {2, 2, 2}, {-1.0, -1.0, -1.0}, "  *", 1, true},
      {"no stars, not flagged", {30, 20, 40}, {2.0, 1.0, 0.5}, "", 2, false},
  };
  const std::string data =
      "a1 a L1 1 2\n"
      "b1 b L1 1 1\n"
      "c1 c L1 2 2\n"
      "d1 d L1 1 3\n";
  for (const Case& c : cases) {
    auto run = handRun(data, 1, 100, [&](const IndividualTest& test) {
      IndividualRow row;
      if (test.sample == 0) {
        row.tailCount = c.count[static_cast<std::size_t>(test.source - 1)];
        row.tailFraction = static_cast<double>(row.tailCount) / 100.0;
        row.observedRatio = c.ratio[static_cast<std::size_t>(test.source - 1)];
        row.stars = c.stars;
      }
      return row;
    });
    DerivedResults derived;
    ASSERT_EQ(deriveResults(run.input(), derived), std::nullopt);
    ASSERT_EQ(derived.summaries.size(), 4u);
    const IndividualSummary& a1 = derived.summaries[0];
    ASSERT_TRUE(a1.strongestRow.has_value()) << c.what;
    EXPECT_EQ(run.rows[*a1.strongestRow].test.source, c.strongestSource) << c.what;
    // The call is the individual's own q-value, not its strongest test's stars.
    EXPECT_EQ(a1.flagged, a1.qIndividual < kDefaultFdr) << c.what;
    EXPECT_EQ(c.flagged, !std::string_view(c.stars).empty()) << c.what;
  }
}

// Stars and the p-value below 0.05 (0.01) are one condition: for every count at several R, a
// row with the engine's stars is flagged exactly when its p-value is below the level.
TEST(DerivedResults, StarsAgreeWithThePValueAtEveryCount) {
  for (const std::int32_t replications : {100, 150, 999, 1000, 2519}) {
    for (std::int32_t count = 0; count <= replications / 10; ++count) {
      // The engine's rule: ** when count < R / 100, * when count < R / 20 (whole-number division).
      const char* stars = count < replications / 100 ? "  **" : count < replications / 20 ? "  *" : "";
      auto run = handRun("a1 a L1 1 2\nb1 b L1 1 1\n", 1, replications, [&](const IndividualTest&) {
        IndividualRow row;
        row.tailFraction = static_cast<double>(count) / static_cast<double>(replications);
        row.tailCount = count;
        row.stars = stars;
        return row;
      });
      DerivedResults derived;
      ASSERT_EQ(deriveResults(run.input(), derived), std::nullopt);
      const double p = derived.figures[0].pValue;
      ASSERT_EQ(std::string_view(stars).find('*') != std::string_view::npos, p < 0.05)
          << "R " << replications << " count " << count;
      ASSERT_EQ(std::string(stars) == "  **", p < 0.01) << "R " << replications << " count " << count;
    }
  }
}

// Direction by the sign of the ratio; 0 is not closer to the source.
TEST(DerivedResults, DirectionFollowsTheSignOfTheRatio) {
  const std::pair<double, Direction> cases[] = {{-4.89, Direction::kCloserToSource},
                                                {-1e-300, Direction::kCloserToSource},
                                                {0.0, Direction::kAtypicalOfSampleOnly},
                                                {10.13, Direction::kAtypicalOfSampleOnly}};
  for (const auto& [ratio, direction] : cases) {
    IndividualRow row;
    row.observedRatio = ratio;
    EXPECT_EQ(directionOf(row), direction) << ratio;
  }
}

// Small populations: fewer than 5 typed members at more than half of the markers a population
// has data at. Each case lists the typed members of population "p" at markers M1..M3 (0: none);
// population "big" has 6 members typed everywhere.
TEST(DerivedResults, SmallPopulationsHaveFewTypedMembersAtMostOfTheirMarkers) {
  struct Case {
    std::array<int, 3> typed;
    bool small;
  };
  const Case cases[] = {
      {{5, 5, 5}, false}, {{4, 4, 4}, true},  {{4, 5, 5}, false},
      {{4, 4, 5}, true},  {{4, 5, 0}, false},  // one of two markers with data: not more than half
      {{4, 0, 0}, true},  {{1, 1, 1}, true},  {{6, 0, 0}, false},
  };
  for (const Case& c : cases) {
    std::string data;
    const auto addLine = [&](char population, int member, int marker) {
      data += population;
      data += std::to_string(member);
      data += population == 'b' ? " big M" : " p M";
      data += std::to_string(marker + 1);
      data += " 1 2\n";
    };
    for (int member = 0; member < 6; ++member) {
      for (int m = 0; m < 3; ++m) {
        addLine('b', member, m);
        if (member < c.typed[static_cast<std::size_t>(m)]) addLine('p', member, m);
      }
    }
    auto run = handRun(data, 1, 100, plainRow);
    DerivedResults derived;
    ASSERT_EQ(deriveResults(run.input(), derived), std::nullopt);
    ASSERT_EQ(derived.smallPopulations.size(), 2u);
    EXPECT_FALSE(derived.smallPopulations[0]);
    EXPECT_EQ(derived.smallPopulations[1], c.small) << c.typed[0] << " " << c.typed[1] << " " << c.typed[2];
    // Every test involves "p": as sample or as source.
    for (const RowFigures& figures : derived.figures) EXPECT_EQ(figures.fewTyped, c.small);
  }
}

TEST(DerivedResults, WithOnePopulationEveryIndividualHasASummaryWithoutASource) {
  auto run = handRun("x1 only L1 1 2\nx1 only L2 3 3\nx2 only L1 1 1\n", 2, 100, plainRow);
  EXPECT_TRUE(run.rows.empty());
  DerivedResults derived;
  ASSERT_EQ(deriveResults(run.input(), derived), std::nullopt);
  ASSERT_EQ(derived.summaries.size(), 4u);  // two individuals, two classes
  EXPECT_FALSE(derived.summaries[0].strongestRow.has_value());
  EXPECT_FALSE(derived.summaries[0].flagged);
  EXPECT_EQ(derived.summaries[0].markersTyped, 2);
  EXPECT_EQ(derived.summaries[1].markersTyped, 1);
  EXPECT_EQ(derived.summaries[3].generationClass, 1);
}

// The q-values of a class come from the rows of that class alone: the same p-values in
// class 1 give the same q-values as in class 0, not those of a family twice as large.
TEST(DerivedResults, QValuesAdjustEachGenerationClassOnItsOwn) {
  auto run = handRun(results_test::kLakes, 2, 100, [](const IndividualTest& test) {
    IndividualRow row;
    row.tailCount = test.individual == 0 && test.source == 1 ? 0 : 50;
    row.tailFraction = static_cast<double>(row.tailCount) / 100.0;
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

  run.info.answers.generationClasses = 2;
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
