#pragma once
// Sums of probabilities held as logarithms.
#include <cmath>
#include <limits>
#include <utility>

namespace ostrel {

// ln(e^a + e^b) without overflow or underflow; -infinity stands for a zero.
inline long double logSumExp(long double a, long double b) {
  if (a < b) std::swap(a, b);
  if (b == -std::numeric_limits<long double>::infinity()) return a;
  return a + std::log1p(std::exp(b - a));
}

}  // namespace ostrel
