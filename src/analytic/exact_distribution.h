#pragma once
// The exact distribution of a sum of independent marker terms, by convolution
// marker after marker. Each attainable sum is formed as the simulation forms it
// (0.0, then + the first marker's term, + the next ... in marker order), so a
// sum compares with an observed ratio exactly as a simulated replicate would.
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "analytic/marker_law.h"
#include "analytic/tail_probability.h"

namespace ostrel {

// The most distinct sums an exact distribution may hold by default. Beyond it
// the convolution stops and the caller turns to the saddlepoint approximation:
// 2^16 sums keep one convolution step at a few milliseconds.
constexpr std::size_t kExactSupportLimit = std::size_t{1} << 16;

// Markers that can form at most this many sums (the product of their numbers of
// outcomes) are always enumerated exactly, however few of the sums merge. With
// 8 to 12 markers of 2 to 5 alleles the tail is lumpy: single sums carry several
// per cent of the tail beyond them down at 1e-5, which no smooth approximation
// follows. Enumerating 2^21 sums takes about 2 s of processor time and 280 MB
// (2^20: 1 s, 140 MB); tests over more markers go to the saddlepoint at once.
constexpr std::size_t kExactProductLimit = std::size_t{1} << 21;

struct ExactDistribution {
  std::vector<double> values;         // the attainable sums, strictly ascending
  std::vector<long double> logMass;   // ln P(S = values[i])
  std::vector<long double> logLower;  // ln P(S <= values[i]), summed from the bottom
  std::vector<long double> logUpper;  // ln P(S > values[i]), summed from the top (-inf for the last)
};

// The distribution of the sum of `laws` (in their order), or nothing when the
// number of distinct sums exceeds `supportLimit` at some marker (or the steps
// together form more than 8 x supportLimit sums before merging). Equal sums
// (bit for bit) are merged as they arise; merging is exact, as equal partial
// sums stay equal whatever is added to both.
std::optional<ExactDistribution> exactDistribution(std::span<const MarkerLaw> laws,
                                                   std::size_t supportLimit = kExactSupportLimit);

// P(S <= s), exactly (up to the rounding of the summed masses).
TailProbability exactLowerTail(const ExactDistribution& distribution, double s);

// The level-quantile: the smallest attainable sum c with P(S <= c) >= level.
// This is the value the (R * level)-th smallest of R simulated sums tends to as
// R grows. Needs 0 < level <= 1.
double exactQuantile(const ExactDistribution& distribution, double level);

}  // namespace ostrel
