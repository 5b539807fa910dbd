#pragma once
#include <cmath>
#include <limits>

namespace ostrel {

// The report's digits rest on x86 extended precision: a 64-bit significand for
// the logarithms. A port to another long double must fail here, not print
// other numbers.
static_assert(std::numeric_limits<long double>::digits == 64,
              "the exact log-ratio terms need the 64-bit significand of x86 extended precision");

// One term of a log-likelihood ratio, ln p - ln q: both logarithms are taken
// in long double and only their difference is rounded to double.
inline double logRatio(double p, double q) {
  return static_cast<double>(std::log(static_cast<long double>(p)) - std::log(static_cast<long double>(q)));
}

}  // namespace ostrel
