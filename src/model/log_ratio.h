#pragma once
#include <cmath>

namespace ostrel {

// One term of a log-likelihood ratio, ln p - ln q: both logarithms are taken
// in long double and only their difference is rounded to double.
inline double logRatio(double p, double q) {
  return static_cast<double>(std::log(static_cast<long double>(p)) - std::log(static_cast<long double>(q)));
}

}  // namespace ostrel
