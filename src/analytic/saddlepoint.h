#pragma once
// The Lugannani-Rice saddlepoint approximation to the lower tail of a sum of
// independent marker terms, from its cumulant generating function
// K(t) = sum over markers of ln sum_g P(g) exp(t L(g)).
#include <cstddef>
#include <span>
#include <vector>

#include "analytic/marker_law.h"
#include "analytic/tail_probability.h"

namespace ostrel {

// The laws of a test prepared for the approximation. Each marker's terms are
// held centred on that marker's mean, so K and t s - K are formed from
// quantities of the size of their result, without cancellation near the mean.
struct SaddlepointLaw {
  std::vector<double> centred;  // term - marker mean, markers with two or more outcomes
  std::vector<double> probability;
  std::vector<double> logProbability;
  std::vector<std::size_t> markerStart;  // outcomes of marker i: [markerStart[i], markerStart[i + 1])
  double mean = 0.0;
  double variance = 0.0;
  double skewness = 0.0;  // third cumulant / variance^1.5
  // The smallest and largest attainable sums (formed in marker order, as
  // simulated), the masses they carry, and the bounds below / above which no
  // other sum lies.
  double minSum = 0.0;
  double maxSum = 0.0;
  long double logMassAtMin = 0.0L;
  long double logMassAtMax = 0.0L;
  double nextAboveMin = 0.0;
  double nextBelowMax = 0.0;
};

SaddlepointLaw saddlepointLaw(std::span<const MarkerLaw> laws);

// The centred cumulant generating function and its first two derivatives at t:
// K(t) - t mean, K'(t) - mean, K''(t).
struct CentredCumulants {
  double k0 = 0.0;
  double k1 = 0.0;
  double k2 = 0.0;
};
CentredCumulants centredCumulants(const SaddlepointLaw& law, double t);

// The saddlepoint t with K'(t) = s, by Newton's method inside a bracket that
// always holds the root, so a step can never leave it. Needs minSum < s < maxSum.
double solveSaddlepoint(const SaddlepointLaw& law, double s);

// P(S <= s). Exact where s lies beyond or at the edges of the support (no sum
// below minSum; only minSum below nextAboveMin, and the mirror at the top);
// elsewhere Lugannani-Rice, F = Phi(w) + phi(w) (1/w - 1/u), evaluated through
// the Mills ratio in log space, with its limit Phi(w) + phi(w) skewness / 6
// near the mean, where 1/w - 1/u cancels.
TailProbability saddlepointLowerTail(const SaddlepointLaw& law, double s);

// The s with approximate P(S <= s) = level; minSum when the lowest sum alone
// reaches the level, maxSum when only the largest does. Needs 0 < level <= 1.
double saddlepointQuantile(const SaddlepointLaw& law, double level);

}  // namespace ostrel
