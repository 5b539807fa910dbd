#include "analytic/normal_tail.h"

#include <cmath>
#include <numbers>

namespace ostrel {
namespace {

// Beyond this erfc(x / sqrt 2) nears the smallest normal double (x = 37.5).
constexpr double kContinuedFractionFrom = 26.0;
// Terms of the continued fraction x + 1/(x + 2/(x + 3/(x + ...))): at x >= 26
// forty terms leave an error far below the rounding of double.
constexpr int kContinuedFractionTerms = 40;

}  // namespace

double logNormalDensity(double x) { return -0.5 * x * x - 0.5 * std::log(2.0 * std::numbers::pi); }

double millsRatio(double x) {
  if (x < kContinuedFractionFrom) {
    return 0.5 * std::erfc(x / std::numbers::sqrt2) * std::sqrt(2.0 * std::numbers::pi) * std::exp(0.5 * x * x);
  }
  double tail = x;
  for (int n = kContinuedFractionTerms; n >= 1; --n) tail = x + static_cast<double>(n) / tail;
  return 1.0 / tail;
}

double logNormalLower(double x) {
  if (x >= 0.0) return std::log1p(-0.5 * std::erfc(x / std::numbers::sqrt2));
  return logNormalDensity(x) + std::log(millsRatio(-x));
}

}  // namespace ostrel
