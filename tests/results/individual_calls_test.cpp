// One call per individual and class: Simes' combination of its tests, BH over individuals,
// the direction of the call, against hand-worked values and against the error rates the
// combination promises under independent and positively dependent nulls.
#include "results/individual_calls.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "results/derived_results.h"
#include "results/results_fixture.h"

namespace ostrel {
namespace {

TEST(SimesCombination, HandWorkedFamilies) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    std::vector<double> p;
    double combined;
  };
  const Case cases[] = {
      {"empty family", {}, 1.0},
      {"one test is itself", {0.037}, 0.037},
      {"smallest decides: 2 x 0.01", {0.01, 0.04}, 0.02},
      {"second decides: 2 / 2 x 0.03 below 2 x 0.02", {0.03, 0.02}, 0.03},
      {"ties give the tied value", {0.03, 0.03, 0.03}, 0.03},
      {"order does not matter", {0.9, 0.001, 0.5}, 0.003},
      {"capped at 1", {0.8, 0.9, 0.95}, 0.95},
      {"a missing value makes it missing", {0.01, nan}, nan},
  };
  for (const Case& c : cases) {
    const double combined = simesCombination(c.p);
    if (std::isnan(c.combined)) {
      EXPECT_TRUE(std::isnan(combined)) << c.what;
    } else {
      EXPECT_DOUBLE_EQ(combined, c.combined) << c.what;
    }
  }
}

// Under the null its level holds: for independent uniform p-values exactly, for positively
// correlated ones (equicorrelated normal scores, as tests sharing a sample term are) at most;
// and it never exceeds the Bonferroni bound.
TEST(SimesCombination, KeepsItsLevelUnderIndependentAndPositivelyDependentNulls) {
  std::mt19937_64 random(20270104);
  std::normal_distribution<double> normal;
  const auto upperTail = [](double z) { return 0.5 * std::erfc(z / std::sqrt(2.0)); };
  constexpr int kFamilies = 40000;
  constexpr int kTests = 10;
  for (const double correlation : {0.0, 0.3, 0.8}) {
    int rejected = 0;
    std::vector<double> p(kTests);
    for (int f = 0; f < kFamilies; ++f) {
      const double shared = normal(random);
      double smallest = 1.0;
      for (double& value : p) {
        const double z = std::sqrt(correlation) * shared + std::sqrt(1.0 - correlation) * normal(random);
        value = upperTail(z);
        smallest = std::min(smallest, value);
      }
      const double combined = simesCombination(p);
      ASSERT_LE(combined, std::min(1.0, kTests * smallest) + 1e-15);
      ASSERT_GE(combined, smallest);
      rejected += combined < 0.05 ? 1 : 0;
    }
    const double rate = static_cast<double>(rejected) / kFamilies;
    const double se = std::sqrt(0.05 * 0.95 / kFamilies);
    std::printf("Simes at 0.05, %d tests, correlation %.1f: rejection rate %.4f (se %.4f)\n", kTests, correlation, rate,
                se);
    if (correlation == 0.0) {
      EXPECT_NEAR(rate, 0.05, 4 * se);
    } else {
      EXPECT_LE(rate, 0.05 + 4 * se);
    }
  }
}

// Four populations of three members; rows are made up by hand so that a0 is a clear immigrant
// (its lowest p against b with a negative ratio), b0 clearly atypical of its sample (a positive
// ratio), and every other individual unremarkable.
results_test::HandRun callsRun(std::int32_t generations) {
  std::string data;
  for (const char* population : {"a", "b", "c", "d"}) {
    for (int member = 0; member < 3; ++member) {
      data += std::string(population) + std::to_string(member) + " " + population + " L1 1 2\n";
    }
  }
  return results_test::handRun(data, generations, 10000, [](const IndividualTest& test) {
    IndividualRow row;
    row.tailCount = 5000;
    row.observedRatio = 1.0;
    if (test.individual == 0 && test.source == 1) {
      row.tailCount = 0;  // p = 1 / 10001
      row.observedRatio = -12.0;
    }
    if (test.individual == 3 && test.generationClass == 0) {
      row.tailCount = 1;  // p = 2 / 10001 against every source
      row.observedRatio = 4.0 + test.source;
    }
    row.tailFraction = static_cast<double>(row.tailCount) / 10000.0;
    return row;
  });
}

TEST(IndividualCalls, OneCallPerIndividualWithItsDirection) {
  const results_test::HandRun run = callsRun(2);
  DerivedResults derived;
  ASSERT_EQ(deriveResults(run.input(), derived), std::nullopt);
  ASSERT_EQ(derived.summaries.size(), 24u);
  const double floor = 1.0 / 10001.0;
  for (const IndividualSummary& summary : derived.summaries) {
    SCOPED_TRACE(testing::Message() << "individual " << summary.individual << " class " << summary.generationClass);
    if (summary.individual == 0) {
      // Simes over its three tests: 3 x 1/10001; BH over the 12 individuals of the class: x 12.
      EXPECT_DOUBLE_EQ(summary.pIndividual, 3.0 * floor);
      EXPECT_TRUE(summary.flagged);
      EXPECT_EQ(summary.direction, Direction::kCloserToSource);
      EXPECT_EQ(callCode(summary), "immigrant_or_hybrid");
      EXPECT_EQ(run.rows[*summary.strongestRow].test.source, 1);
    } else if (summary.individual == 3 && summary.generationClass == 0) {
      // Three tests at 2/10001: Simes gives 2/10001, the lowest and the third alike.
      EXPECT_DOUBLE_EQ(summary.pIndividual, 2.0 * floor);
      EXPECT_TRUE(summary.flagged);
      EXPECT_EQ(callCode(summary), "atypical_of_sample");
    } else {
      EXPECT_FALSE(summary.flagged);
      EXPECT_EQ(callCode(summary), "none");
      EXPECT_GT(summary.qIndividual, 0.5);
    }
  }
  // BH over individuals, class by class: in class 0 two small p_individual among 12, b0 first
  // (12 x 2f, lowered to the 12 / 2 x 3f of a0 behind it).
  EXPECT_DOUBLE_EQ(derived.summaries[3].qIndividual, 18.0 * floor);
  EXPECT_DOUBLE_EQ(derived.summaries[0].qIndividual, 18.0 * floor);
  // In class 1 a0 stands alone: 12 x its p_individual.
  EXPECT_DOUBLE_EQ(derived.summaries[12].qIndividual, 12.0 * 3.0 * floor);
}

// The rate is the run's: a call at 0.05 that a rate of 0.001 does not make; no call without a
// value (one population: nothing to test against).
TEST(IndividualCalls, TheRateOfTheRunDecides) {
  results_test::HandRun run = callsRun(1);
  run.info.fdr = 0.001;
  DerivedResults derived;
  ASSERT_EQ(deriveResults(run.input(), derived), std::nullopt);
  EXPECT_FALSE(derived.summaries[0].flagged) << derived.summaries[0].qIndividual;
  run.info.fdr = 0.01;
  ASSERT_EQ(deriveResults(run.input(), derived), std::nullopt);
  EXPECT_TRUE(derived.summaries[0].flagged) << derived.summaries[0].qIndividual;

  const results_test::HandRun alone =
      results_test::handRun("x1 only L1 1 2\n", 1, 100, [](const IndividualTest&) { return IndividualRow{}; });
  ASSERT_EQ(deriveResults(alone.input(), derived), std::nullopt);
  ASSERT_EQ(derived.summaries.size(), 1u);
  EXPECT_TRUE(std::isnan(derived.summaries[0].pIndividual));
  EXPECT_FALSE(derived.summaries[0].flagged);
}

}  // namespace
}  // namespace ostrel
