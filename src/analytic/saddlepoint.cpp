#include "analytic/saddlepoint.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "analytic/normal_tail.h"
#include "util/invariant.h"

namespace ostrel {
namespace {

// Below this |u| = |t| sqrt(K'') the two reciprocals 1/w and 1/u cancel to
// their limit skewness / 6; their rounding error grows like eps / u^2.
constexpr double kNearMean = 1e-4;
// Where every |t x| is at most this, K is formed as log1p(sum P expm1(t x)),
// which keeps its relative accuracy as t -> 0; elsewhere by log-sum-exp.
constexpr double kSmallExponent = 0.5;
// The bracket of the saddlepoint grows by doubling from 1 / sd; this many
// doublings reach |t| = 2^200 / sd, far beyond any root.
constexpr int kMaxDoublings = 200;
constexpr int kMaxIterations = 200;
// Newton stops when its step falls below this share of max(|t|, 1 / sd): the
// rounding of K' over thousands of markers allows no better, and t enters the
// tail through u = t sqrt K'' only, so 1e-10 of t is 1e-10 of the tail at most.
constexpr double kRootTolerance = 1e-10;
constexpr double kEpsilon = std::numeric_limits<double>::epsilon();

// One marker's centred K, K', K'' at t; `scratch` holds P(g) exp(t x) / scale.
void addMarker(const SaddlepointLaw& law, std::size_t from, std::size_t to, double t, std::vector<double>& scratch,
               CentredCumulants& sum) {
  double largest = 0.0;
  for (std::size_t j = from; j < to; ++j) largest = std::max(largest, std::abs(t * law.centred[j]));
  scratch.resize(to - from);
  double k = 0.0;
  double z = 0.0;
  if (largest <= kSmallExponent) {
    double s = 0.0;
    for (std::size_t j = from; j < to; ++j) {
      const double em = std::expm1(t * law.centred[j]);
      s += law.probability[j] * em;
      scratch[j - from] = law.probability[j] * (1.0 + em);
    }
    k = std::log1p(s);
    z = 1.0 + s;
  } else {
    double top = -std::numeric_limits<double>::infinity();
    for (std::size_t j = from; j < to; ++j) top = std::max(top, law.logProbability[j] + t * law.centred[j]);
    for (std::size_t j = from; j < to; ++j) {
      scratch[j - from] = std::exp(law.logProbability[j] + t * law.centred[j] - top);
      z += scratch[j - from];
    }
    k = top + std::log(z);
  }
  double first = 0.0;
  for (std::size_t j = from; j < to; ++j) first += scratch[j - from] * law.centred[j];
  first /= z;
  double second = 0.0;
  for (std::size_t j = from; j < to; ++j) {
    const double d = law.centred[j] - first;
    second += scratch[j - from] * d * d;
  }
  sum.k0 += k;
  sum.k1 += first;
  sum.k2 += second / z;
}

// Lugannani-Rice at saddlepoint t, for the centred sum target K'(t) - mean.
TailProbability lugannaniRice(const SaddlepointLaw& law, double t, const CentredCumulants& c) {
  const double excess = std::max(0.0, t * c.k1 - c.k0);  // t s - K(t) >= 0
  const double w = std::copysign(std::sqrt(2.0 * excess), t);
  const double u = t * std::sqrt(c.k2);
  if (std::abs(u) < kNearMean || w == 0.0) {
    const double f = 0.5 * std::erfc(-w / std::numbers::sqrt2) + std::exp(logNormalDensity(w)) * law.skewness / 6.0;
    return tailFromLogLower(std::log(static_cast<long double>(std::clamp(f, 0.0, 1.0))), TailMethod::kSaddlepoint);
  }
  const double logDensity = logNormalDensity(w);
  if (w < 0.0) {
    const double bracket = millsRatio(-w) + 1.0 / w - 1.0 / u;
    if (bracket > 0.0) {
      const double logLower = logDensity + std::log(bracket);
      if (logLower <= 0.0) return tailFromLogLower(logLower, TailMethod::kSaddlepoint);
    }
  } else {
    const double bracket = millsRatio(w) - 1.0 / w + 1.0 / u;
    if (bracket > 0.0) {
      const double logUpper = logDensity + std::log(bracket);
      if (logUpper <= 0.0) return tailFromLogUpper(logUpper, TailMethod::kSaddlepoint);
    }
  }
  // Where the formula leaves (0, 1), its close relative Phi(r*) stays inside.
  const double rStar = w + std::log(u / w) / w;
  if (rStar < 0.0) return tailFromLogLower(logNormalLower(rStar), TailMethod::kSaddlepoint);
  return tailFromLogUpper(logNormalLower(-rStar), TailMethod::kSaddlepoint);
}

// A bracket [lo, hi] of t, grown by doubling from 0 towards the side where
// gap(t) > 0 changes, with gap(lo) <= 0 < gap(hi) (or not a number at lo), and
// the gaps found at lo and hi, so that the search need not evaluate them again.
template <typename Gap>
bool bracketRoot(double scale, Gap gap, double& lo, double& hi, double& gapLo, double& gapHi) {
  const double atZeroGap = gap(0.0);
  const bool atZero = atZeroGap > 0.0;
  double step = scale;
  lo = 0.0;
  hi = 0.0;
  gapLo = atZeroGap;
  gapHi = atZeroGap;
  for (int d = 0; d < kMaxDoublings; ++d, step *= 2.0) {
    if (atZero) {
      lo = -step;
      gapLo = gap(lo);
      if (!(gapLo > 0.0)) return true;
      hi = lo;
      gapHi = gapLo;
    } else {
      hi = step;
      gapHi = gap(hi);
      if (gapHi > 0.0) return true;
      lo = hi;
      gapLo = gapHi;
    }
  }
  return false;
}

}  // namespace

SaddlepointLaw saddlepointLaw(std::span<const MarkerLaw> laws) {
  SaddlepointLaw law;
  std::size_t outcomes = 0;
  for (const MarkerLaw& m : laws) outcomes += m.outcomes.size();
  law.centred.reserve(outcomes);
  law.probability.reserve(outcomes);
  law.logProbability.reserve(outcomes);
  law.markerStart.reserve(laws.size() + 1);
  law.markerStart.push_back(0);
  double third = 0.0;
  double magnitude = 0.0;
  double smallestGap = std::numeric_limits<double>::infinity();
  double largestGap = std::numeric_limits<double>::infinity();
  for (const MarkerLaw& m : laws) {
    OSTREL_INVARIANT(!m.outcomes.empty(), "a marker law has an outcome");
    const auto& o = m.outcomes;
    law.minSum += o.front().term;
    law.maxSum += o.back().term;
    law.logMassAtMin += o.front().logProbability;
    law.logMassAtMax += o.back().logProbability;
    magnitude += std::max(std::abs(o.front().term), std::abs(o.back().term));
    long double mean = 0.0L;
    for (const LawOutcome& x : o) mean += static_cast<long double>(x.probability) * x.term;
    law.mean += static_cast<double>(mean);
    if (o.size() < 2) continue;
    smallestGap = std::min(smallestGap, o[1].term - o[0].term);
    largestGap = std::min(largestGap, o[o.size() - 1].term - o[o.size() - 2].term);
    for (const LawOutcome& x : o) {
      const double d = static_cast<double>(x.term - mean);
      law.centred.push_back(d);
      law.probability.push_back(x.probability);
      law.logProbability.push_back(static_cast<double>(x.logProbability));
      law.variance += x.probability * d * d;
      third += x.probability * d * d * d;
    }
    law.markerStart.push_back(law.centred.size());
  }
  law.skewness = law.variance > 0.0 ? third / std::pow(law.variance, 1.5) : 0.0;
  // Two sums formed in marker order differ from their exact values by at most
  // a rounding per addition; keep that far from the next sum.
  const double slack = 4.0 * static_cast<double>(laws.size()) * kEpsilon * magnitude;
  law.nextAboveMin = smallestGap > slack ? law.minSum + (smallestGap - slack) : law.minSum;
  law.nextBelowMax = largestGap > slack ? law.maxSum - (largestGap - slack) : law.maxSum;
  return law;
}

CentredCumulants centredCumulants(const SaddlepointLaw& law, double t) {
  CentredCumulants c;
  std::vector<double> scratch;
  for (std::size_t i = 0; i + 1 < law.markerStart.size(); ++i) {
    addMarker(law, law.markerStart[i], law.markerStart[i + 1], t, scratch, c);
  }
  return c;
}

namespace {

struct Saddlepoint {
  double t = 0.0;
  CentredCumulants at;  // the cumulants at t, from the last step
};

// Newton's method from the normal approximation's root. Every evaluation
// narrows a bracket [lo, hi] of the root (unbounded at first); a step that
// would leave it bisects, or grows the bracket by doubling where it is still
// open, so the search cannot diverge.
Saddlepoint findSaddlepoint(const SaddlepointLaw& law, double target) {
  const double scale = 1.0 / std::sqrt(law.variance);
  double lo = -std::numeric_limits<double>::infinity();
  double hi = std::numeric_limits<double>::infinity();
  Saddlepoint root;
  root.t = target / law.variance;
  for (int i = 0; i < kMaxIterations; ++i) {
    root.at = centredCumulants(law, root.t);
    const double f = root.at.k1 - target;
    if (f == 0.0) break;
    if (f > 0.0) {
      hi = root.t;
    } else {
      lo = root.t;
    }
    double next = root.at.k2 > 0.0 ? root.t - f / root.at.k2 : std::numeric_limits<double>::quiet_NaN();
    if (!(next > lo && next < hi)) {
      if (std::isfinite(lo) && std::isfinite(hi)) {
        next = 0.5 * (lo + hi);
      } else if (std::isfinite(lo)) {
        next = lo + std::max(std::abs(lo), scale);
      } else {
        next = hi - std::max(std::abs(hi), scale);
      }
    }
    if (std::abs(next - root.t) <= kRootTolerance * std::max(std::abs(root.t), scale)) break;
    root.t = next;
  }
  return root;
}

}  // namespace

double solveSaddlepoint(const SaddlepointLaw& law, double s) {
  OSTREL_INVARIANT(law.minSum < s && s < law.maxSum, "the saddlepoint is sought inside the support");
  return findSaddlepoint(law, s - law.mean).t;
}

TailProbability saddlepointLowerTail(const SaddlepointLaw& law, double s) {
  OSTREL_INVARIANT(!std::isnan(s), "a tail is asked at a number");
  constexpr long double kZero = -std::numeric_limits<long double>::infinity();
  if (s < law.minSum) return tailFromLogLower(kZero, TailMethod::kExact);
  if (s >= law.maxSum) return tailFromLogUpper(kZero, TailMethod::kExact);
  if (s < law.nextAboveMin) return tailFromLogLower(law.logMassAtMin, TailMethod::kExact);
  if (s >= law.nextBelowMax) return tailFromLogUpper(law.logMassAtMax, TailMethod::kExact);
  Saddlepoint root = findSaddlepoint(law, s - law.mean);
  root.at.k1 = s - law.mean;  // the target itself, not the root's rounding of it
  return lugannaniRice(law, root.t, root.at);
}

double saddlepointQuantile(const SaddlepointLaw& law, double level) {
  OSTREL_INVARIANT(level > 0.0 && level <= 1.0, "0 < level <= 1");
  const long double logLevel = std::log(static_cast<long double>(level));
  if (logLevel <= law.logMassAtMin || law.variance == 0.0) return law.minSum;
  if (std::log1p(-static_cast<long double>(level)) < law.logMassAtMax) return law.maxSum;
  // F(K'(t)) grows with t: compare on the smaller side, where it is exact.
  const bool lowerSide = level <= 0.5;
  const double target = static_cast<double>(lowerSide ? logLevel : std::log1p(-static_cast<long double>(level)));
  auto gap = [&](double t) {
    const CentredCumulants c = centredCumulants(law, t);
    const TailProbability tail = lugannaniRice(law, t, c);
    return lowerSide ? tail.logLower - target : target - tail.logUpper;
  };
  double lo = 0.0;
  double hi = 0.0;
  double gLo = 0.0;
  double gHi = 0.0;
  const double scale = 1.0 / std::sqrt(law.variance);
  if (!bracketRoot(scale, gap, lo, hi, gLo, gHi)) return law.mean + centredCumulants(law, lo < 0.0 ? lo : hi).k1;
  // Regula falsi with the Illinois halving: keeps the bracket, converges fast.
  int side = 0;
  for (int i = 0; i < kMaxIterations && hi - lo > kRootTolerance * std::max({std::abs(lo), std::abs(hi), scale}); ++i) {
    double t = (gHi != gLo) ? hi - gHi * (hi - lo) / (gHi - gLo) : 0.5 * (lo + hi);
    if (!(t > lo && t < hi)) t = 0.5 * (lo + hi);
    const double g = gap(t);
    if (g == 0.0) {
      lo = hi = t;
      break;
    }
    if (g > 0.0) {
      hi = t;
      gHi = g;
      if (side == 1) gLo *= 0.5;
      side = 1;
    } else {
      lo = t;
      gLo = g;
      if (side == -1) gHi *= 0.5;
      side = -1;
    }
  }
  return law.mean + centredCumulants(law, 0.5 * (lo + hi)).k1;
}

}  // namespace ostrel
