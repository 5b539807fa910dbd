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
constexpr int kMaxIterations = 200;
// A search stops when its step falls below this share of max(|t|, 1 / sd): the
// step then leaves the root within about its square, 1e-12, near the rounding
// of K' over thousands of markers, so the searches take it without evaluating
// K again, carrying the cumulants over by their Taylor series (stepped); t
// enters the tail through u = t sqrt K'' only.
constexpr double kFinishStep = 1e-6;
// The quantile's search steps by the secant once its last two points lie this
// close (as a share of max(|t|, 1 / sd)).
constexpr double kSecantReach = 1e-3;
constexpr double kEpsilon = std::numeric_limits<double>::epsilon();

// Each marker's centred K at some t, left unevaluated until it is needed (the
// search for a saddlepoint needs K at its last point only): log1p(argument)
// where shift is not a number, shift + log(argument) elsewhere.
struct MarkerLogs {
  std::vector<double> shift;
  std::vector<double> argument;
  std::vector<double> weights;  // every marker's P(g) exp(t x) / scale, in outcome order
};

// The centred K summed in marker order.
double centredLogMgf(const MarkerLogs& logs) {
  double k = 0.0;
  for (std::size_t i = 0; i < logs.shift.size(); ++i) {
    k += std::isnan(logs.shift[i]) ? std::log1p(logs.argument[i]) : logs.shift[i] + std::log(logs.argument[i]);
  }
  return k;
}

// One marker's K at t as MarkerLogs holds it, and its weights P(g) exp(t x) /
// scale in e. kOutcomes > 0 fixes the number of outcomes, so that the loops
// over the two or three genotypes of a SNP unroll; 0 takes it from the range.
template <std::size_t kOutcomes>
void markerWeights(const SaddlepointOutcomes& outcomes, OutcomeRange range, double t, double* e, double& shift,
                   double& argument) {
  const std::size_t n = kOutcomes > 0 ? kOutcomes : range.to - range.from;
  const double* x = outcomes.centred.data() + range.from;
  const double* p = outcomes.probability.data() + range.from;
  double largest = 0.0;
  for (std::size_t j = 0; j < n; ++j) {
    e[j] = t * x[j];
    largest = std::max(largest, std::abs(e[j]));
  }
  if (largest <= kSmallExponent) {
    double s = 0.0;
    for (std::size_t j = 0; j < n; ++j) {
      const double em = std::expm1(e[j]);
      s += p[j] * em;
      e[j] = p[j] * (1.0 + em);
    }
    shift = std::numeric_limits<double>::quiet_NaN();
    argument = s;
  } else {
    const double* logP = outcomes.logProbability.data() + range.from;
    double top = -std::numeric_limits<double>::infinity();
    for (std::size_t j = 0; j < n; ++j) top = std::max(top, logP[j] + e[j]);
    double z = 0.0;
    for (std::size_t j = 0; j < n; ++j) {
      e[j] = std::exp(logP[j] + e[j] - top);
      z += e[j];
    }
    shift = top;
    argument = z;
  }
}

// Adds the first three derivatives of one marker's centred K at t to `sum`,
// from its weights e and their sum z.
template <std::size_t kOutcomes>
void addMoments(const SaddlepointOutcomes& outcomes, OutcomeRange range, const double* e, double z,
                CentredCumulants& sum) {
  const std::size_t n = kOutcomes > 0 ? kOutcomes : range.to - range.from;
  const double* x = outcomes.centred.data() + range.from;
  // One division and three products: the three divisions by z weighed as much as the exponentials.
  const double inverse = 1.0 / z;
  double first = 0.0;
  for (std::size_t j = 0; j < n; ++j) first += e[j] * x[j];
  first *= inverse;
  double second = 0.0;
  double third = 0.0;
  for (std::size_t j = 0; j < n; ++j) {
    const double d = x[j] - first;
    const double weighted = e[j] * d * d;
    second += weighted;
    third += weighted * d;
  }
  sum.k1 += first;
  sum.k2 += second * inverse;
  sum.k3 += third * inverse;
}

// The cumulants at t + step from those at t, for a step so small (a share
// kFinishStep of t) that the terms left out lie below the rounding: K to third
// order, K' to second, K'' to first.
CentredCumulants stepped(const CentredCumulants& c, double step) {
  CentredCumulants next;
  next.k0 = c.k0 + step * (c.k1 + step * (0.5 * c.k2 + step * c.k3 / 6.0));
  next.k1 = c.k1 + step * (c.k2 + 0.5 * step * c.k3);
  next.k2 = c.k2 + step * c.k3;
  next.k3 = c.k3;
  return next;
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

}  // namespace

SaddlepointParts saddlepointParts(std::span<const MarkerLaw> laws) {
  SaddlepointParts parts;
  std::size_t total = 0;
  for (const MarkerLaw& m : laws) total += m.outcomes.size();
  OSTREL_INVARIANT(total <= std::numeric_limits<std::uint32_t>::max(), "outcome positions fit 32 bits");
  auto outcomes = std::make_shared<SaddlepointOutcomes>();
  outcomes->centred.reserve(total);
  outcomes->probability.reserve(total);
  outcomes->logProbability.reserve(total);
  parts.varianceShare.reserve(total);
  parts.thirdShare.reserve(total);
  parts.markers.reserve(laws.size());
  parts.logMassAtLowest.reserve(laws.size());
  parts.logMassAtHighest.reserve(laws.size());
  for (const MarkerLaw& m : laws) {
    OSTREL_INVARIANT(!m.outcomes.empty(), "a marker law has an outcome");
    const auto& o = m.outcomes;
    SaddlepointParts::Marker marker;
    marker.lowest = o.front().term;
    marker.highest = o.back().term;
    parts.logMassAtLowest.push_back(o.front().logProbability);
    parts.logMassAtHighest.push_back(o.back().logProbability);
    marker.magnitude = std::max(std::abs(o.front().term), std::abs(o.back().term));
    long double mean = 0.0L;
    for (const LawOutcome& x : o) mean += static_cast<long double>(x.probability) * x.term;
    marker.mean = static_cast<double>(mean);
    marker.outcomes.from = static_cast<std::uint32_t>(outcomes->centred.size());
    if (o.size() >= 2) {
      marker.lowGap = o[1].term - o[0].term;
      marker.highGap = o[o.size() - 1].term - o[o.size() - 2].term;
      for (const LawOutcome& x : o) {
        const double d = static_cast<double>(x.term - mean);
        outcomes->centred.push_back(d);
        outcomes->probability.push_back(x.probability);
        outcomes->logProbability.push_back(static_cast<double>(x.logProbability));
        parts.varianceShare.push_back(x.probability * d * d);
        parts.thirdShare.push_back(x.probability * d * d * d);
      }
    }
    marker.outcomes.to = static_cast<std::uint32_t>(outcomes->centred.size());
    parts.markers.push_back(marker);
  }
  parts.outcomes = std::move(outcomes);
  return parts;
}

void addMarker(PartsBuilder& builder, std::span<const double> probabilities, std::span<const double> terms) {
  OSTREL_INVARIANT(probabilities.size() == terms.size(), "one term per genotype probability");
  std::vector<LawOutcome>& raw = builder.scratch;
  raw.clear();
  for (std::size_t g = 0; g < probabilities.size(); ++g) {
    const double p = probabilities[g];
    OSTREL_INVARIANT(std::isfinite(p) && p >= 0.0, "genotype probabilities are finite and not negative");
    if (p == 0.0) continue;
    OSTREL_INVARIANT(std::isfinite(terms[g]), "a genotype that can be drawn has a finite term");
    raw.push_back(LawOutcome{terms[g], p, 0.0L});
  }
  OSTREL_INVARIANT(!raw.empty(), "some genotype can be drawn");
  std::sort(raw.begin(), raw.end(), [](const LawOutcome& x, const LawOutcome& y) { return x.term < y.term; });
  std::size_t kept = 0;
  double total = 0.0;
  for (std::size_t j = 0; j < raw.size(); ++j) {
    total += raw[j].probability;
    if (kept > 0 && raw[kept - 1].term == raw[j].term) {
      raw[kept - 1].probability += raw[j].probability;
    } else {
      raw[kept++] = raw[j];
    }
  }
  raw.resize(kept);
  SaddlepointParts& parts = builder.parts;
  SaddlepointOutcomes& outcomes = *builder.outcomes;
  SaddlepointParts::Marker marker;
  marker.lowest = raw.front().term;
  marker.highest = raw.back().term;
  marker.magnitude = std::max(std::abs(marker.lowest), std::abs(marker.highest));
  double mean = 0.0;
  for (LawOutcome& o : raw) {
    o.probability /= total;
    mean += o.probability * o.term;
  }
  marker.mean = mean;
  const double logLowest = std::log(raw.front().probability);
  const double logHighest = raw.size() == 1 ? logLowest : std::log(raw.back().probability);
  parts.logMassAtLowest.push_back(logLowest);
  parts.logMassAtHighest.push_back(logHighest);
  OSTREL_INVARIANT(outcomes.centred.size() + raw.size() <= std::numeric_limits<std::uint32_t>::max(),
                   "outcome positions fit 32 bits");
  marker.outcomes.from = static_cast<std::uint32_t>(outcomes.centred.size());
  if (raw.size() >= 2) {
    marker.lowGap = raw[1].term - raw[0].term;
    marker.highGap = raw[raw.size() - 1].term - raw[raw.size() - 2].term;
    for (std::size_t j = 0; j < raw.size(); ++j) {
      const LawOutcome& o = raw[j];
      const double d = o.term - mean;
      outcomes.centred.push_back(d);
      outcomes.probability.push_back(o.probability);
      outcomes.logProbability.push_back(j == 0                ? logLowest
                                        : j + 1 == raw.size() ? logHighest
                                                              : std::log(o.probability));
      parts.varianceShare.push_back(o.probability * d * d);
      parts.thirdShare.push_back(o.probability * d * d * d);
    }
  }
  marker.outcomes.to = static_cast<std::uint32_t>(outcomes.centred.size());
  parts.markers.push_back(marker);
}

void reserveParts(PartsBuilder& builder, std::size_t markers, std::size_t outcomes) {
  SaddlepointParts& parts = builder.parts;
  parts.markers.reserve(markers);
  parts.logMassAtLowest.reserve(markers);
  parts.logMassAtHighest.reserve(markers);
  parts.varianceShare.reserve(outcomes);
  parts.thirdShare.reserve(outcomes);
  builder.outcomes->centred.reserve(outcomes);
  builder.outcomes->probability.reserve(outcomes);
  builder.outcomes->logProbability.reserve(outcomes);
}

SaddlepointParts finishedParts(PartsBuilder& builder) {
  builder.parts.outcomes = std::move(builder.outcomes);
  builder.outcomes = std::make_shared<SaddlepointOutcomes>();
  SaddlepointParts parts = std::move(builder.parts);
  builder.parts = SaddlepointParts{};
  return parts;
}

namespace {

// A sum of the markers' log masses in marker order, alone in its loop: beside
// the other sums, and not inlined, the compiler passed it through memory at
// every marker (x87 registers).
[[gnu::noinline]] long double logMassSum(const std::vector<long double>& logMass, std::span<const std::size_t> kept) {
  long double sum = 0.0L;
  for (const std::size_t i : kept) sum += logMass[i];
  return sum;
}

}  // namespace

SaddlepointLaw saddlepointLaw(const SaddlepointParts& parts, std::span<const std::size_t> kept) {
  SaddlepointLaw law;
  law.outcomes = parts.outcomes;
  law.markers.reserve(kept.size());
  // The sums are kept in locals, not in `law`, whose fields the stores into
  // its vector might alias: the loop would reload them at every marker.
  double minSum = 0.0;
  double maxSum = 0.0;
  const long double logMassAtMin = logMassSum(parts.logMassAtLowest, kept);
  const long double logMassAtMax = logMassSum(parts.logMassAtHighest, kept);
  double mean = 0.0;
  double variance = 0.0;
  double third = 0.0;
  double magnitude = 0.0;
  std::size_t outcomeCount = 0;
  double smallestGap = std::numeric_limits<double>::infinity();
  double largestGap = std::numeric_limits<double>::infinity();
  const double* varianceShare = parts.varianceShare.data();
  const double* thirdShare = parts.thirdShare.data();
  for (const std::size_t i : kept) {
    const SaddlepointParts::Marker& m = parts.markers[i];
    minSum += m.lowest;
    maxSum += m.highest;
    magnitude += m.magnitude;
    mean += m.mean;
    if (m.outcomes.from == m.outcomes.to) continue;
    smallestGap = std::min(smallestGap, m.lowGap);
    largestGap = std::min(largestGap, m.highGap);
    for (std::uint32_t j = m.outcomes.from; j < m.outcomes.to; ++j) {
      variance += varianceShare[j];
      third += thirdShare[j];
    }
    outcomeCount += m.outcomes.to - m.outcomes.from;
    law.markers.push_back(m.outcomes);
  }
  law.outcomeCount = outcomeCount;
  law.minSum = minSum;
  law.maxSum = maxSum;
  law.logMassAtMin = logMassAtMin;
  law.logMassAtMax = logMassAtMax;
  law.mean = mean;
  law.variance = variance;
  law.skewness = variance > 0.0 ? third / std::pow(variance, 1.5) : 0.0;
  // Two sums formed in marker order differ from their exact values by at most
  // a rounding per addition; keep that far from the next sum.
  const double slack = 4.0 * static_cast<double>(kept.size()) * kEpsilon * magnitude;
  law.nextAboveMin = smallestGap > slack ? minSum + (smallestGap - slack) : minSum;
  law.nextBelowMax = largestGap > slack ? maxSum - (largestGap - slack) : maxSum;
  return law;
}

SaddlepointLaw saddlepointLaw(std::span<const MarkerLaw> laws) {
  std::vector<std::size_t> all(laws.size());
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
  return saddlepointLaw(saddlepointParts(laws), all);
}

namespace {

// K'(t) - mean, K''(t), K'''(t), and each marker's K in `logs`; k0 is left 0.
// Two passes over the markers: the exponentials first, then the moments, whose
// divisions, free of calls between them, overlap from marker to marker.
CentredCumulants derivatives(const SaddlepointLaw& law, double t, MarkerLogs& logs) {
  CentredCumulants c;
  const std::size_t markers = law.markers.size();
  logs.shift.resize(markers);
  logs.argument.resize(markers);
  logs.weights.resize(law.outcomeCount);
  const SaddlepointOutcomes* outcomes = law.outcomes.get();
  double* e = logs.weights.data();
  for (std::size_t i = 0; i < markers; ++i) {
    const OutcomeRange range = law.markers[i];
    switch (range.to - range.from) {
      case 2:
        markerWeights<2>(*outcomes, range, t, e, logs.shift[i], logs.argument[i]);
        break;
      case 3:
        markerWeights<3>(*outcomes, range, t, e, logs.shift[i], logs.argument[i]);
        break;
      default:
        markerWeights<0>(*outcomes, range, t, e, logs.shift[i], logs.argument[i]);
    }
    e += range.to - range.from;
  }
  e = logs.weights.data();
  for (std::size_t i = 0; i < markers; ++i) {
    const OutcomeRange range = law.markers[i];
    const double z = std::isnan(logs.shift[i]) ? 1.0 + logs.argument[i] : logs.argument[i];
    switch (range.to - range.from) {
      case 2:
        addMoments<2>(*outcomes, range, e, z, c);
        break;
      case 3:
        addMoments<3>(*outcomes, range, e, z, c);
        break;
      default:
        addMoments<0>(*outcomes, range, e, z, c);
    }
    e += range.to - range.from;
  }
  return c;
}

}  // namespace

CentredCumulants centredCumulants(const SaddlepointLaw& law, double t) {
  MarkerLogs logs;
  CentredCumulants c = derivatives(law, t, logs);
  c.k0 = centredLogMgf(logs);
  return c;
}

namespace {

// The searches' view of K: the derivatives at t, and K itself at the last t
// asked, formed only when needed. From the law's markers...
struct LawCumulants {
  const SaddlepointLaw& law;
  MarkerLogs logs;
  CentredCumulants derivativesAt(double t) { return derivatives(law, t, logs); }
  double lastLogMgf() const { return centredLogMgf(logs); }
};

// ... or from a source that finds all four at once.
struct SourceCumulants {
  const CumulantsAt& source;
  double k0 = 0.0;
  CentredCumulants derivativesAt(double t) {
    const CentredCumulants c = source(t);
    k0 = c.k0;
    return c;
  }
  double lastLogMgf() const { return k0; }
};

// A step that would leave the bracket [lo, hi] (or is not a number) bisects
// it instead, or grows it by doubling where it is still open, so that a search
// cannot diverge.
double keptInBracket(double next, double lo, double hi, double scale) {
  if (next > lo && next < hi) return next;
  if (std::isfinite(lo) && std::isfinite(hi)) return 0.5 * (lo + hi);
  if (std::isfinite(lo)) return lo + std::max(std::abs(lo), scale);
  return hi - std::max(std::abs(hi), scale);
}

struct Saddlepoint {
  double t = 0.0;
  CentredCumulants at;  // the cumulants at t, from the last step
};

// The root of K'(t) = target (centred) to second order in the skewness,
// kappa2 t + kappa3 t^2 / 2 = target: a closer start than target / kappa2
// where the tail is far and skewed.
double skewedStart(const SaddlepointLaw& law, double target) {
  const double third = law.skewness * law.variance * std::sqrt(law.variance);
  const double discriminant = law.variance * law.variance + 2.0 * third * target;
  if (!(discriminant > 0.0)) return target / law.variance;
  return 2.0 * target / (law.variance + std::sqrt(discriminant));
}

// The step toward the root of K'(t) - target, which is f at t: Halley's, from
// K'' and K''' (which every evaluation finds anyway), whose error shrinks as
// the cube of the last one where Newton's shrinks as the square, saving an
// evaluation of K in most searches; Newton's where the correction is large
// (far from the root), not a number where K'' is not positive.
double halleyStep(double f, const CentredCumulants& c) {
  if (!(c.k2 > 0.0)) return std::numeric_limits<double>::quiet_NaN();
  const double newton = f / c.k2;
  const double correction = 0.5 * newton * c.k3 / c.k2;
  return std::abs(correction) < 0.5 ? newton / (1.0 - correction) : newton;
}

// Halley's method from `start`. Every evaluation narrows a bracket [lo, hi] of
// the root (unbounded at first); a step that would leave it bisects, or grows
// the bracket by doubling where it is still open, so the search cannot diverge.
template <class Cumulants>
Saddlepoint findSaddlepoint(const SaddlepointLaw& law, double target, const SaddlepointStart& start,
                            Cumulants& cumulants) {
  const double scale = 1.0 / std::sqrt(law.variance);
  double lo = -std::numeric_limits<double>::infinity();
  double hi = std::numeric_limits<double>::infinity();
  Saddlepoint root;
  const bool known = std::isfinite(start.t) && start.at.has_value();
  root.t = std::isfinite(start.t) ? start.t : skewedStart(law, target);
  bool inLogs = false;  // whether K at root.t is still to be formed by `cumulants`
  double step = 0.0;
  for (int i = 0; i < kMaxIterations; ++i) {
    inLogs = !(i == 0 && known);
    root.at = inLogs ? cumulants.derivativesAt(root.t) : *start.at;
    const double f = root.at.k1 - target;
    step = 0.0;
    if (f == 0.0) break;
    if (f > 0.0) {
      hi = root.t;
    } else {
      lo = root.t;
    }
    // A step this small is taken as it is: near the root it may fall within a
    // rounding of t, on the bracket's edge, where bisecting instead would
    // leave the answer half the bracket off.
    const double proposed = -halleyStep(f, root.at);
    const double finish = kFinishStep * std::max(std::abs(root.t), scale);
    if (std::abs(proposed) <= finish) {
      step = proposed;
      break;
    }
    const double next = keptInBracket(root.t + proposed, lo, hi, scale);
    step = next - root.t;
    if (std::abs(step) <= finish) break;
    root.t = next;
  }
  if (inLogs) root.at.k0 = cumulants.lastLogMgf();
  root.at = stepped(root.at, step);
  root.t += step;
  return root;
}

// The standard normal quantile of ln p (p <= 1/2), to a relative 1e-6 or so:
// a start for the search, so plain Newton steps on ln Phi from the tail's
// leading term suffice.
double normalLowerQuantile(double logLevel) {
  double z = logLevel > -0.7 ? 0.0 : -std::sqrt(-2.0 * logLevel);
  for (int i = 0; i < 6; ++i) {
    const double logLower = logNormalLower(z);
    z -= (logLower - logLevel) / std::exp(logNormalDensity(z) - logLower);
  }
  return z;
}

// Below this |w| or |u| the slope of the Lugannani-Rice formula is left to
// its leading term: its other two terms grow like 1 / w^2 and cancel.
constexpr double kExactSlopeReach = 0.1;

// dF/dt of the Lugannani-Rice formula at saddlepoint t, F = Phi(w) + phi(w)
// (1/w - 1/u): with w' = t K'' / w and u' = sqrt K'' + t K''' / (2 sqrt K''),
// F' = phi(w) (sqrt K'' - t K'' / w^3 + u' / u^2). Not a number near the mean.
double lugannaniRiceSlope(double t, const CentredCumulants& c) {
  constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
  const double excess = std::max(0.0, t * c.k1 - c.k0);
  const double w = std::copysign(std::sqrt(2.0 * excess), t);
  const double root = std::sqrt(c.k2);
  const double u = t * root;
  if (!(std::abs(w) >= kExactSlopeReach && std::abs(u) >= kExactSlopeReach)) return kNone;
  const double uSlope = root + t * c.k3 / (2.0 * root);
  const double bracket = root - t * c.k2 / (w * w * w) + uSlope / (u * u);
  return std::exp(logNormalDensity(w)) * bracket;
}

}  // namespace

double solveSaddlepoint(const SaddlepointLaw& law, double s, const SaddlepointStart& start) {
  OSTREL_INVARIANT(law.minSum < s && s < law.maxSum, "the saddlepoint is sought inside the support");
  LawCumulants cumulants{law, {}};
  return findSaddlepoint(law, s - law.mean, start, cumulants).t;
}

double solveSaddlepoint(const SaddlepointLaw& law, const CumulantsAt& source, double s, const SaddlepointStart& start) {
  OSTREL_INVARIANT(law.minSum < s && s < law.maxSum, "the saddlepoint is sought inside the support");
  SourceCumulants cumulants{source};
  return findSaddlepoint(law, s - law.mean, start, cumulants).t;
}

namespace {

template <class Cumulants>
TailProbability lowerTailOf(const SaddlepointLaw& law, double s, const SaddlepointStart& start, Cumulants& cumulants) {
  OSTREL_INVARIANT(!std::isnan(s), "a tail is asked at a number");
  constexpr long double kZero = -std::numeric_limits<long double>::infinity();
  if (s < law.minSum) return tailFromLogLower(kZero, TailMethod::kExact);
  if (s >= law.maxSum) return tailFromLogUpper(kZero, TailMethod::kExact);
  if (s < law.nextAboveMin) return tailFromLogLower(law.logMassAtMin, TailMethod::kExact);
  if (s >= law.nextBelowMax) return tailFromLogUpper(law.logMassAtMax, TailMethod::kExact);
  Saddlepoint root = findSaddlepoint(law, s - law.mean, start, cumulants);
  root.at.k1 = s - law.mean;  // the target itself, not the root's rounding of it
  return lugannaniRice(law, root.t, root.at);
}

template <class Cumulants>
SaddlepointQuantile quantileRootOf(const SaddlepointLaw& law, double level, const SaddlepointStart& start,
                                   Cumulants& cumulants) {
  OSTREL_INVARIANT(level > 0.0 && level <= 1.0, "0 < level <= 1");
  constexpr double kNoRoot = std::numeric_limits<double>::quiet_NaN();
  const long double logLevel = std::log(static_cast<long double>(level));
  if (logLevel <= law.logMassAtMin || law.variance == 0.0) return SaddlepointQuantile{law.minSum, kNoRoot};
  if (std::log1p(-static_cast<long double>(level)) < law.logMassAtMax) return SaddlepointQuantile{law.maxSum, kNoRoot};
  // F(K'(t)) grows with t: compare on the smaller side, where it is exact.
  const bool lowerSide = level <= 0.5;
  const double target = static_cast<double>(lowerSide ? logLevel : std::log1p(-static_cast<long double>(level)));
  const double scale = 1.0 / std::sqrt(law.variance);
  // Newton's method on gap(t) = ln F(K'(t)) - ln level (or its mirror on the
  // upper side), with the slope of the formula itself; kept inside a bracket as
  // findSaddlepoint is. Near the mean, where that slope's terms cancel, it is
  // about K''(t) f(s) / F(s) with the saddlepoint density f(s) = phi(w) /
  // sqrt(K''(t)), off by a per cent or so, which would leave the last step
  // 1e-8 short: there the secant through the last two points takes over.
  const bool known = std::isfinite(start.t) && start.at.has_value();
  double t = start.t;
  if (!std::isfinite(t)) {
    const double z = normalLowerQuantile(target);
    t = (lowerSide ? z : -z) * scale;
  }
  double lo = -std::numeric_limits<double>::infinity();
  double hi = std::numeric_limits<double>::infinity();
  CentredCumulants c;
  double step = 0.0;
  double previousT = std::numeric_limits<double>::quiet_NaN();
  double previousGap = 0.0;
  for (int i = 0; i < kMaxIterations; ++i) {
    if (i == 0 && known) {
      c = *start.at;
    } else {
      c = cumulants.derivativesAt(t);
      c.k0 = cumulants.lastLogMgf();
    }
    const TailProbability tail = lugannaniRice(law, t, c);
    const double logSide = lowerSide ? tail.logLower : tail.logUpper;
    const double gap = lowerSide ? logSide - target : target - logSide;
    step = 0.0;
    if (gap == 0.0) break;
    if (gap > 0.0) {
      hi = t;
    } else {
      lo = t;
    }
    double slope = lugannaniRiceSlope(t, c) * std::exp(-logSide);
    if (!(slope > 0.0 && std::isfinite(slope))) {
      const double excess = std::max(0.0, t * c.k1 - c.k0);
      slope = std::sqrt(c.k2) * std::exp(logNormalDensity(std::sqrt(2.0 * excess)) - logSide);
      if (std::abs(t - previousT) <= kSecantReach * std::max(std::abs(t), scale)) {
        const double secant = (gap - previousGap) / (t - previousT);
        if (secant > 0.0 && std::isfinite(secant)) slope = secant;
      }
    }
    previousT = t;
    previousGap = gap;
    // As in findSaddlepoint, a step this small is taken as it is.
    const double proposed = slope > 0.0 ? -gap / slope : std::numeric_limits<double>::quiet_NaN();
    const double finish = kFinishStep * std::max(std::abs(t), scale);
    if (std::abs(proposed) <= finish) {
      step = proposed;
      break;
    }
    const double next = keptInBracket(t + proposed, lo, hi, scale);
    step = next - t;
    if (std::abs(step) <= finish) break;
    t = next;
  }
  // The last step, too small to evaluate again, taken by the Taylor series.
  return SaddlepointQuantile{law.mean + stepped(c, step).k1, t + step};
}

}  // namespace

TailProbability saddlepointLowerTail(const SaddlepointLaw& law, double s, const SaddlepointStart& start) {
  LawCumulants cumulants{law, {}};
  return lowerTailOf(law, s, start, cumulants);
}

TailProbability saddlepointLowerTail(const SaddlepointLaw& law, const CumulantsAt& source, double s,
                                     const SaddlepointStart& start) {
  SourceCumulants cumulants{source};
  return lowerTailOf(law, s, start, cumulants);
}

SaddlepointQuantile saddlepointQuantileRoot(const SaddlepointLaw& law, double level, const SaddlepointStart& start) {
  LawCumulants cumulants{law, {}};
  return quantileRootOf(law, level, start, cumulants);
}

SaddlepointQuantile saddlepointQuantileRoot(const SaddlepointLaw& law, const CumulantsAt& source, double level,
                                            const SaddlepointStart& start) {
  SourceCumulants cumulants{source};
  return quantileRootOf(law, level, start, cumulants);
}

double saddlepointQuantile(const SaddlepointLaw& law, double level) {
  return saddlepointQuantileRoot(law, level).value;
}

}  // namespace ostrel
