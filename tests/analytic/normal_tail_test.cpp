// The normal tail in log space against long double erfc, whose range reaches
// 1e-4951: an independent reference far below the smallest double.
#include "analytic/normal_tail.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace ostrel {
namespace {

long double referenceLogLower(long double x) {
  return std::log(0.5L * std::erfc(-x / std::numbers::sqrt2_v<long double>));
}

TEST(NormalTail, LogLowerTailKeepsItsRelativeAccuracyFarBeyondDouble) {
  for (double x : {3.0, 0.5, 0.0, -0.5, -3.0, -8.0, -20.0, -25.9, -26.0, -26.1, -37.0, -40.0, -60.0, -100.0}) {
    const double expected = static_cast<double>(referenceLogLower(x));
    EXPECT_NEAR(logNormalLower(x), expected, 1e-14 * std::max(1.0, std::abs(expected))) << x;
  }
  EXPECT_NEAR(logNormalLower(-40.0), -804.6084420137538, 1e-10);
}

TEST(NormalTail, MillsRatioIsContinuousWhereItsFormChanges) {
  for (double x : {0.0, 1.0, 10.0, 25.999, 26.0, 26.001, 50.0, 90.0}) {
    const long double reference = 0.5L * std::erfc(x / std::numbers::sqrt2_v<long double>) /
                                  std::exp(-0.5L * x * x - 0.5L * std::log(2.0L * std::numbers::pi_v<long double>));
    EXPECT_NEAR(millsRatio(x) / static_cast<double>(reference), 1.0, 1e-13) << x;
  }
  // Beyond long double too: the asymptotic series 1/x (1 - 1/x^2 + 3/x^4).
  EXPECT_NEAR(millsRatio(1e3) * 1e3, 1.0 - 1e-6 + 3e-12, 4e-16);
}

}  // namespace
}  // namespace ostrel
