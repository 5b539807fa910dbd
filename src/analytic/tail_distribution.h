#pragma once
// Tail probabilities of a test's log-likelihood ratio without simulation.
//
// A test sums, over its markers, the term L(g) = ln P_first(g) - ln P_second(g)
// (or the mixture's) of a genotype g drawn at each marker independently. Given
// each marker's law of that term under the null (g drawn from the first
// population) and under the alternative (g drawn from the second population or
// the mixture), the simulated quantities have these exact counterparts:
//   Alpha          F0(observed) = P0(S <= observed)
//   critical value c = the (1 / alphaDivisor)-quantile of S under P0: the
//                  smallest attainable c with P0(S <= c) >= 1 / alphaDivisor,
//                  the limit of the (R / alphaDivisor)-th smallest of R
//                  simulated null sums as R grows
//   power          P1(S <= c)
// The distribution is enumerated exactly when the markers can form at most
// kExactProductLimit sums, and approximated by the saddlepoint otherwise.
#include <cstdint>
#include <optional>
#include <span>

#include "analytic/exact_distribution.h"
#include "analytic/marker_law.h"
#include "analytic/saddlepoint.h"
#include "analytic/tail_probability.h"

namespace ostrel {

// A test's sum, ready for tails and quantiles: the exact distribution when it
// fits the bound, the saddlepoint's preparation otherwise.
struct TailDistribution {
  std::optional<ExactDistribution> exact;
  SaddlepointLaw saddlepoint;  // prepared only without `exact`
};

// The support bound the exact enumeration of `laws` is attempted with: 0 (go
// straight to the saddlepoint) when the product of their outcome counts, the
// most sums they can form, exceeds kExactProductLimit; that product otherwise,
// which the enumeration cannot exceed. Sums that merge could keep a larger
// product within reach, but real markers seldom allow it, and a failed attempt
// on thousands of SNPs would form millions of sums for nothing.
std::size_t exactSupportLimit(std::span<const MarkerLaw> laws);

// With the bound exactSupportLimit(laws), or the one given.
TailDistribution tailDistribution(std::span<const MarkerLaw> laws);
TailDistribution tailDistribution(std::span<const MarkerLaw> laws, std::size_t supportLimit);

// The method the distribution answers with, apart from the edges of the
// support, which the saddlepoint's preparation answers exactly too.
TailMethod distributionMethod(const TailDistribution& distribution);

// P(S <= s), and how it was found; the saddlepoint's search from `start` (see
// solveSaddlepoint).
TailProbability lowerTail(const TailDistribution& distribution, double s, const SaddlepointStart& start = {});

struct QuantileValue {
  double value = 0.0;
  TailMethod method = TailMethod::kExact;
};

// The level-quantile (see above; exact or by inverting the saddlepoint tail,
// its search from `start`). Needs 0 < level <= 1.
QuantileValue quantile(const TailDistribution& distribution, double level, const SaddlepointStart& start = {});

// The analytic counterparts of one test's Monte-Carlo numbers.
struct AnalyticTest {
  TailProbability alpha;   // P0(S <= observed)
  QuantileValue critical;  // the 1 / alphaDivisor quantile under P0
  TailProbability power;   // P1(S <= critical); saddlepoint when either step was
};

// Needs 1 <= alphaDivisor. Each distribution with the bound exactSupportLimit.
AnalyticTest analyticTest(std::span<const MarkerLaw> nullLaws, std::span<const MarkerLaw> alternativeLaws,
                          double observed, std::int32_t alphaDivisor);

}  // namespace ostrel
