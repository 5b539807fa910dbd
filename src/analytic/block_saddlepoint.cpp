#include "analytic/block_saddlepoint.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace ostrel {
namespace {

// As in saddlepoint.cpp: where every |t x| is at most this, a marker's K is
// formed as log1p(sum P expm1(t x)); elsewhere by log-sum-exp.
constexpr double kSmallExponent = 0.5;
// The share of the radius of analyticity out to which an expansion is used:
// the series' remainder falls like this share to the power kExpansionOrder.
constexpr double kReachShare = 0.1;
constexpr double kEpsilon = std::numeric_limits<double>::epsilon();

// Adds one marker's centred K at t and its first kExpansionOrder derivatives
// to sum[0 ... kExpansionOrder]; `weights` holds the marker's outcomes.
// kOutcomes > 0 fixes their number, so that the loops over the two or three
// genotypes of a SNP unroll; 0 takes it from the range.
template <std::size_t kOutcomes>
void addMarker(const SaddlepointOutcomes& outcomes, OutcomeRange range, double t, double* weights, double* sum) {
  const std::size_t n = kOutcomes > 0 ? kOutcomes : range.to - range.from;
  const double* x = outcomes.centred.data() + range.from;
  const double* p = outcomes.probability.data() + range.from;
  double largest = 0.0;
  for (std::size_t j = 0; j < n; ++j) largest = std::max(largest, std::abs(t * x[j]));
  double z = 0.0;
  if (t == 0.0) {
    // The law itself: K is 0 and the weights are the probabilities.
    for (std::size_t j = 0; j < n; ++j) weights[j] = p[j];
    z = 1.0;
  } else if (largest <= kSmallExponent) {
    double s = 0.0;
    for (std::size_t j = 0; j < n; ++j) {
      const double em = std::expm1(t * x[j]);
      s += p[j] * em;
      weights[j] = p[j] * (1.0 + em);
    }
    sum[0] += std::log1p(s);
    z = 1.0 + s;
  } else {
    const double* logP = outcomes.logProbability.data() + range.from;
    double top = -std::numeric_limits<double>::infinity();
    for (std::size_t j = 0; j < n; ++j) top = std::max(top, logP[j] + t * x[j]);
    for (std::size_t j = 0; j < n; ++j) {
      weights[j] = std::exp(logP[j] + t * x[j] - top);
      z += weights[j];
    }
    sum[0] += top + std::log(z);
  }
  const double inverse = 1.0 / z;
  double mean = 0.0;
  for (std::size_t j = 0; j < n; ++j) mean += weights[j] * x[j];
  mean *= inverse;
  // The central moments of the tilted law.
  double m2 = 0.0;
  double m3 = 0.0;
  double m4 = 0.0;
  double m5 = 0.0;
  double m6 = 0.0;
  double m7 = 0.0;
  double m8 = 0.0;
  for (std::size_t j = 0; j < n; ++j) {
    const double d = x[j] - mean;
    const double d2 = d * d;
    const double w2 = weights[j] * d2;
    const double w4 = w2 * d2;
    const double w6 = w4 * d2;
    m2 += w2;
    m3 += w2 * d;
    m4 += w4;
    m5 += w4 * d;
    m6 += w6;
    m7 += w6 * d;
    m8 += w6 * d2;
  }
  m2 *= inverse;
  m3 *= inverse;
  m4 *= inverse;
  m5 *= inverse;
  m6 *= inverse;
  m7 *= inverse;
  m8 *= inverse;
  static_assert(kExpansionOrder == 8, "the cumulants below reach the eighth");
  sum[1] += mean;
  sum[2] += m2;
  sum[3] += m3;
  sum[4] += m4 - 3.0 * m2 * m2;
  sum[5] += m5 - 10.0 * m3 * m2;
  sum[6] += m6 - 15.0 * m4 * m2 - 10.0 * m3 * m3 + 30.0 * m2 * m2 * m2;
  sum[7] += m7 - 21.0 * m5 * m2 - 35.0 * m4 * m3 + 210.0 * m3 * m2 * m2;
  sum[8] += m8 - 28.0 * m6 * m2 - 56.0 * m5 * m3 - 35.0 * m4 * m4 + 420.0 * m4 * m2 * m2 + 560.0 * m3 * m3 * m2 -
            630.0 * m2 * m2 * m2 * m2;
}

void addAnyMarker(const SaddlepointOutcomes& outcomes, OutcomeRange range, double t, double* weights, double* sum) {
  switch (range.to - range.from) {
    case 2:
      addMarker<2>(outcomes, range, t, weights, sum);
      break;
    case 3:
      addMarker<3>(outcomes, range, t, weights, sum);
      break;
    default:
      addMarker<0>(outcomes, range, t, weights, sum);
  }
}

std::size_t widestMarker(const SaddlepointParts& parts) {
  std::size_t widest = 0;
  for (const SaddlepointParts::Marker& m : parts.markers) {
    widest = std::max(widest, static_cast<std::size_t>(m.outcomes.to - m.outcomes.from));
  }
  return widest;
}

CumulantExpansion expandOver(const SaddlepointParts& parts, std::span<const std::size_t> markers, double t,
                             std::vector<double>& weights) {
  CumulantExpansion expansion;
  expansion.t = t;
  for (const std::size_t i : markers) {
    const OutcomeRange range = parts.markers[i].outcomes;
    if (range.from == range.to) continue;
    addAnyMarker(*parts.outcomes, range, t, weights.data(), expansion.derivatives.data());
  }
  return expansion;
}

// The k-th derivative of the series at t - centre = h, by Horner's rule.
double seriesDerivative(const CumulantExpansion& expansion, std::size_t k, double h) {
  double sum = expansion.derivatives[kExpansionOrder];
  for (std::size_t j = kExpansionOrder; j-- > k;) {
    sum = expansion.derivatives[j] + sum * h / static_cast<double>(j - k + 1);
  }
  return sum;
}

}  // namespace

CumulantExpansion expandCumulants(const SaddlepointParts& parts, double t) {
  std::vector<double> weights(widestMarker(parts));
  CumulantExpansion expansion;
  expansion.t = t;
  for (const SaddlepointParts::Marker& m : parts.markers) {
    if (m.outcomes.from == m.outcomes.to) continue;
    addAnyMarker(*parts.outcomes, m.outcomes, t, weights.data(), expansion.derivatives.data());
  }
  return expansion;
}

CentredCumulants expandedCumulants(const CumulantExpansion& expansion, double t) {
  const double h = t - expansion.t;
  return CentredCumulants{seriesDerivative(expansion, 0, h), seriesDerivative(expansion, 1, h),
                          seriesDerivative(expansion, 2, h), seriesDerivative(expansion, 3, h)};
}

BlockSaddlepoint blockSaddlepoint(const SaddlepointParts& parts) {
  BlockSaddlepoint block;
  block.parts = &parts;
  std::vector<std::size_t> all(parts.markers.size());
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
  block.whole = saddlepointLaw(parts, all);
  double range = 0.0;
  for (const SaddlepointParts::Marker& m : parts.markers) {
    block.magnitude += m.magnitude;
    if (m.outcomes.from != m.outcomes.to) range = std::max(range, m.highest - m.lowest);
  }
  for (const double share : parts.thirdShare) block.third += share;
  block.reach = range > 0.0 ? kReachShare * std::numbers::pi / range : std::numeric_limits<double>::infinity();
  block.weights.resize(widestMarker(parts));
  // Near the mean the tail formula takes the difference of t K' and K, both
  // of order t^2: only a series about 0 gives them with their own relative
  // accuracy there.
  block.expansions.push_back(expandCumulants(parts, 0.0));
  return block;
}

void setMember(const BlockSaddlepoint& block, std::span<const std::size_t> missing, MemberSaddlepoint& member) {
  const SaddlepointParts& parts = *block.parts;
  member.missing.assign(missing.begin(), missing.end());
  member.expansions.clear();
  SaddlepointLaw& law = member.law;
  const SaddlepointLaw& whole = block.whole;
  double minSum = whole.minSum;
  double maxSum = whole.maxSum;
  long double logMassAtMin = whole.logMassAtMin;
  long double logMassAtMax = whole.logMassAtMax;
  double mean = whole.mean;
  double variance = whole.variance;
  double third = block.third;
  std::size_t outcomeCount = whole.outcomeCount;
  for (const std::size_t i : missing) {
    const SaddlepointParts::Marker& m = parts.markers[i];
    minSum -= m.lowest;
    maxSum -= m.highest;
    logMassAtMin -= parts.logMassAtLowest[i];
    logMassAtMax -= parts.logMassAtHighest[i];
    mean -= m.mean;
    for (std::uint32_t j = m.outcomes.from; j < m.outcomes.to; ++j) {
      variance -= parts.varianceShare[j];
      third -= parts.thirdShare[j];
    }
    outcomeCount -= m.outcomes.to - m.outcomes.from;
  }
  law.markers.clear();
  law.outcomes = nullptr;
  law.outcomeCount = outcomeCount;
  law.minSum = minSum;
  law.maxSum = maxSum;
  law.logMassAtMin = std::min(logMassAtMin, 0.0L);
  law.logMassAtMax = std::min(logMassAtMax, 0.0L);
  law.mean = mean;
  law.variance = std::max(variance, 0.0);
  law.skewness = law.variance > 0.0 ? third / std::pow(law.variance, 1.5) : 0.0;
  // The block's sums and the differences above each carry a rounding per
  // marker; a member's gaps are at least the block's.
  const double slack = 8.0 * static_cast<double>(parts.markers.size()) * kEpsilon * block.magnitude;
  const double lowGap = whole.nextAboveMin - whole.minSum;
  const double highGap = whole.maxSum - whole.nextBelowMax;
  law.nextAboveMin = lowGap > slack ? minSum + (lowGap - slack) : minSum;
  law.nextBelowMax = highGap > slack ? maxSum - (highGap - slack) : maxSum;
}

CentredCumulants memberCumulants(BlockSaddlepoint& block, MemberSaddlepoint& member, double t) {
  // The block's nearest point that reaches t, a new one at t when none does.
  std::size_t closest = block.expansions.size();
  for (std::size_t k = 0; k < block.expansions.size(); ++k) {
    const double distance = std::abs(t - block.expansions[k].t);
    if (distance <= block.reach &&
        (closest == block.expansions.size() || distance < std::abs(t - block.expansions[closest].t))) {
      closest = k;
    }
  }
  if (closest == block.expansions.size()) block.expansions.push_back(expandCumulants(*block.parts, t));
  for (const MemberSaddlepoint::Expansion& own : member.expansions) {
    if (own.point == closest) return expandedCumulants(own.series, t);
  }
  const CumulantExpansion& whole = block.expansions[closest];
  const CumulantExpansion lacking = expandOver(*block.parts, member.missing, whole.t, block.weights);
  MemberSaddlepoint::Expansion own;
  own.point = closest;
  own.series.t = whole.t;
  for (std::size_t j = 0; j <= kExpansionOrder; ++j) {
    own.series.derivatives[j] = whole.derivatives[j] - lacking.derivatives[j];
  }
  member.expansions.push_back(own);
  return expandedCumulants(own.series, t);
}

}  // namespace ostrel
