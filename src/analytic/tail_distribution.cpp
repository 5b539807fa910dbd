/*
 * Answers tail and quantile queries on a sum of independent marker terms, by enumeration where
 * that succeeds and by the saddlepoint otherwise. The choice is made once, when the distribution
 * is built, and later queries branch on whether the exact part is present. A whole test chains
 * these: the null law yields alpha and the critical value, at which the alternative law then
 * yields power.
 */
#include "analytic/tail_distribution.h"

#include "util/invariant.h"

namespace ostrel {

// Integer division loses nothing here: with a limit of 10 and sums at 4, 10 / 4 = 2 turns away a
// size of 3, as 12 > 10 would. No laws give 1, the empty sum.
std::size_t exactSupportLimit(std::span<const MarkerLaw> laws) {
  std::size_t sums = 1;
  for (const MarkerLaw& law : laws) {
    // Compared before multiplying, so the product cannot overflow.
    if (law.outcomes.size() > kExactProductLimit / sums) return 0;
    sums *= law.outcomes.size();
  }
  return sums;
}

TailDistribution tailDistribution(std::span<const MarkerLaw> laws) {
  return tailDistribution(laws, exactSupportLimit(laws));
}

TailDistribution tailDistribution(std::span<const MarkerLaw> laws, std::size_t supportLimit) {
  TailDistribution distribution;
  distribution.exact = exactDistribution(laws, supportLimit);
  if (!distribution.exact) distribution.saddlepoint = saddlepointLaw(laws);
  return distribution;
}

TailMethod distributionMethod(const TailDistribution& distribution) {
  return distribution.exact ? TailMethod::kExact : TailMethod::kSaddlepoint;
}

TailProbability lowerTail(const TailDistribution& distribution, double s, const SaddlepointStart& start) {
  if (distribution.exact) return exactLowerTail(*distribution.exact, s);
  return saddlepointLowerTail(distribution.saddlepoint, s, start);
}

QuantileValue quantile(const TailDistribution& distribution, double level, const SaddlepointStart& start) {
  if (distribution.exact) return QuantileValue{exactQuantile(*distribution.exact, level), TailMethod::kExact};
  const SaddlepointLaw& law = distribution.saddlepoint;
  const double value = saddlepointQuantileRoot(law, level, start).value;
  // The edges of the support are attainable sums, found exactly.
  const bool edge = value == law.minSum || value == law.maxSum;
  // Comparing doubles with == works because the root search returns these very fields at the
  // edges.
  return QuantileValue{value, edge ? TailMethod::kExact : TailMethod::kSaddlepoint};
}

AnalyticTest analyticTest(std::span<const MarkerLaw> nullLaws, std::span<const MarkerLaw> alternativeLaws,
                          double observed, std::int32_t alphaDivisor) {
  OSTREL_INVARIANT(alphaDivisor >= 1, "1 <= alphaDivisor");
  const TailDistribution null = tailDistribution(nullLaws);
  const TailDistribution alternative = tailDistribution(alternativeLaws);
  AnalyticTest test;
  test.alpha = lowerTail(null, observed);
  // A divisor of 20 asks for level 0.05; a divisor of at least 1 keeps the level within (0, 1].
  test.critical = quantile(null, 1.0 / static_cast<double>(alphaDivisor));
  test.power = lowerTail(alternative, test.critical.value);
  // An exact tail taken at an approximate critical value is itself approximate.
  if (test.critical.method == TailMethod::kSaddlepoint) test.power.method = TailMethod::kSaddlepoint;
  return test;
}

}  // namespace ostrel
