#include "analytic/tail_distribution.h"

#include "util/invariant.h"

namespace ostrel {

TailDistribution tailDistribution(std::span<const MarkerLaw> laws, std::size_t supportLimit) {
  TailDistribution distribution;
  distribution.exact = exactDistribution(laws, supportLimit);
  if (!distribution.exact) distribution.saddlepoint = saddlepointLaw(laws);
  return distribution;
}

TailMethod distributionMethod(const TailDistribution& distribution) {
  return distribution.exact ? TailMethod::kExact : TailMethod::kSaddlepoint;
}

TailProbability lowerTail(const TailDistribution& distribution, double s) {
  if (distribution.exact) return exactLowerTail(*distribution.exact, s);
  return saddlepointLowerTail(distribution.saddlepoint, s);
}

QuantileValue quantile(const TailDistribution& distribution, double level) {
  if (distribution.exact) return QuantileValue{exactQuantile(*distribution.exact, level), TailMethod::kExact};
  const SaddlepointLaw& law = distribution.saddlepoint;
  const double value = saddlepointQuantile(law, level);
  // The edges of the support are attainable sums, found exactly.
  const bool edge = value == law.minSum || value == law.maxSum;
  return QuantileValue{value, edge ? TailMethod::kExact : TailMethod::kSaddlepoint};
}

AnalyticTest analyticTest(std::span<const MarkerLaw> nullLaws, std::span<const MarkerLaw> alternativeLaws,
                          double observed, std::int32_t alphaDivisor, std::size_t supportLimit) {
  OSTREL_INVARIANT(alphaDivisor >= 1, "1 <= alphaDivisor");
  const TailDistribution null = tailDistribution(nullLaws, supportLimit);
  const TailDistribution alternative = tailDistribution(alternativeLaws, supportLimit);
  AnalyticTest test;
  test.alpha = lowerTail(null, observed);
  test.critical = quantile(null, 1.0 / static_cast<double>(alphaDivisor));
  test.power = lowerTail(alternative, test.critical.value);
  if (test.critical.method == TailMethod::kSaddlepoint) test.power.method = TailMethod::kSaddlepoint;
  return test;
}

}  // namespace ostrel
