// One term of a log-likelihood ratio: both logarithms in long double, only
// their difference rounded to double.
#include "model/log_ratio.h"

#include <gtest/gtest.h>

#include <cmath>

namespace ostrel {
namespace {

TEST(LogRatio, RoundsOnlyTheDifferenceOfTheTwoLogarithms) {
  struct Row {
    double p;
    double q;
    double expected;    // the difference of the long double logarithms, rounded once
    double doubleLogs;  // the difference of the logarithms each rounded to double
  };
  const Row rows[] = {
      {0x1.d6d5495bd27f7p-7, 0x1.429ce86fc390ep-6, -0x1.42a8afd1897b6p-2, -0x1.42a8afd1897bp-2},
      {0x1.84ebe2e63cc4dp-8, 0x1.3d6dfea81e2c2p-7, -0x1.f5c9675c77bf7p-2, -0x1.f5c9675c77cp-2},
      {0x1.52982de054e7dp-4, 0x1.4896dc9c073bbp-8, 0x1.66bb0b67e0207p+1, 0x1.66bb0b67e0206p+1},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(logRatio(row.p, row.q), row.expected) << row.p << " / " << row.q;
    // The rows are chosen so that rounding each logarithm first gives another value.
    EXPECT_EQ(std::log(row.p) - std::log(row.q), row.doubleLogs);
  }
}

TEST(LogRatio, EqualProbabilitiesGiveZeroAndTheSignFollowsTheFirst) {
  EXPECT_EQ(logRatio(0.35, 0.35), 0.0);
  EXPECT_DOUBLE_EQ(logRatio(0.525, 0.125), std::log(4.2));
  EXPECT_DOUBLE_EQ(logRatio(0.125, 0.525), -std::log(4.2));
}

}  // namespace
}  // namespace ostrel
