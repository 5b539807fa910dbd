/*
 * Turns one marker's counts into weighted log-ratio terms. A genotype is drawn from the data's
 * counts, but its term is computed with the genotype added to the sample and the source's counts
 * redrawn. newIndividualOutcomes first fills a memo with allele estimates, count weights and draw
 * weights, then walks the genotypes in the same order. genotypeTerm fixes the sample's side, and
 * the term is evaluated over the source counts of significant weight, listed one by one or reduced
 * to a mean and variance kept in the memo. newIndividualLaw does this without a shared memo and
 * hands the outcomes to markerLaw.
 */
#include "analytic/new_individual_law.h"

#include <algorithm>
#include <cmath>
#include <tuple>

#include "model/genotype_model.h"
#include "util/invariant.h"

namespace ostrel {
namespace {

// Weights below this share of a binomial's largest are left out: they move a
// tail by less than the rounding of its sum does.
constexpr double kNegligibleWeight = 1e-18;

// The terms of one genotype g = (a, b) as functions of the fresh source
// counts x'_a and x'_b, with the sample's side fixed.
struct GenotypeTerm {
  bool homozygote = false;
  double c = 0.0;        // the prior weight 1/k
  double sampleA = 0.0;  // the sample's counts of a and b with g's alleles in
  double sampleB = 0.0;
  double pureSample = 0.0;  // ln of the sample's probability of g
  double logPureSample = 0.0;
  double sourceDenominator = 0.0;  // (2 n_r + 1) (2 n_r + 2)
  double hybridDenominator = 0.0;  // (2 n_s + 1) (2 n_r + 1)
  bool mixture = false;
  double weight = 1.0;

  // The divisor of the ratio: the source's probability of g, or the mixture's.
  double divisor(double xa, double xb) const {
    // Class 0 divides by the source's own probability. The homozygote's product takes xa + c and
    // then xa + c + 1, as if the first copy had joined the counts before the second was drawn, and
    // ignores xb. With counts totalling 2 n_r the genotype probabilities add up to 1.
    if (!mixture) {
      if (homozygote) return (xa + c) * (xa + c + 1.0) / sourceDenominator;
      return 2.0 * (xa + c) * (xb + c) / sourceDenominator;
    }
    // A hybrid takes one allele from each side, so a heterozygote can arise in two ways.
    const double hybrid = homozygote ? (sampleA + c) * (xa + c) / hybridDenominator
                                     : ((sampleA + c) * (xb + c) + (sampleB + c) * (xa + c)) / hybridDenominator;
    return mixtureProb(hybrid, pureSample, weight);
  }
  double term(double xa, double xb) const { return logPureSample - std::log(divisor(xa, xb)); }
};

// Precomputes what does not depend on the fresh source counts, so that term() stays cheap over
// many of them. With k = 2, others = (3, 1), othersTyped = 2 and g = (a, a): sampleA = 5, ns = 3
// and pureSample = 5.5 * 6.5 / 56 = 0.638.
GenotypeTerm genotypeTerm(const NewIndividualMarker& marker, Genotype g) {
  GenotypeTerm t;
  t.homozygote = g.a == g.b;
  t.c = 1.0 / static_cast<double>(marker.alleles);
  const double ns = marker.othersTyped + 1.0;
  t.sampleA = marker.others[static_cast<std::size_t>(g.a)] + (t.homozygote ? 2.0 : 1.0);
  t.sampleB = marker.others[static_cast<std::size_t>(g.b)] + (t.homozygote ? 2.0 : 1.0);
  const double sampleDenominator = (2.0 * ns + 1.0) * (2.0 * ns + 2.0);
  t.pureSample = t.homozygote ? (t.sampleA + t.c) * (t.sampleA + t.c + 1.0) / sampleDenominator
                              : 2.0 * (t.sampleA + t.c) * (t.sampleB + t.c) / sampleDenominator;
  t.logPureSample = std::log(t.pureSample);
  const double nr = static_cast<double>(marker.sourceTyped);
  t.sourceDenominator = (2.0 * nr + 1.0) * (2.0 * nr + 2.0);
  t.hybridDenominator = (2.0 * ns + 1.0) * (2.0 * nr + 1.0);
  t.mixture = marker.generationClass >= 1;
  t.weight = t.mixture ? mixWeight(marker.generationClass) : 1.0;
  return t;
}

// The report's alternative: the chance of drawing g, from the data's counts.
double drawProbability(const NewIndividualMarker& marker, Genotype g) {
  const std::int32_t k = marker.alleles;
  const double pure = genotypeProbPure(g, marker.source.data(), marker.sourceTyped, k);
  if (marker.generationClass < 1) return pure;
  const double samplePure = genotypeProbPure(g, marker.sample.data(), marker.sampleTyped, k);
  const double hybrid =
      genotypeProbHybrid(g, marker.sample.data(), marker.source.data(), marker.sampleTyped, marker.sourceTyped, k);
  return mixtureProb(hybrid, samplePure, mixWeight(marker.generationClass));
}

}  // namespace

// Works by recurrence relative to the mode, which avoids factorials and powers that could overflow
// or underflow. For n = 4 and p = 0.5 the mode is 2, below and above both hold 2/3 and 1/6, and
// dividing by the total 8/3 gives 0.0625, 0.25, 0.375, 0.25, 0.0625 with from = 0.
CountWeights significantWeights(std::int32_t n, double p) {
  OSTREL_INVARIANT(n >= 0 && p >= 0.0 && p <= 1.0, "a binomial needs n >= 0 and p in [0, 1]");
  CountWeights out;
  // All the mass sits on one count here: n at p = 1, otherwise 0. At p = 1 the ratio further down
  // would divide by zero.
  if (p <= 0.0 || p >= 1.0 || n == 0) {
    out.from = p >= 1.0 ? n : 0;
    out.w.assign(1, 1.0);
    return out;
  }
  // From the mode outwards, each weight from its neighbour's, until they fall below the cut.
  const auto mode = static_cast<std::int32_t>(std::floor((static_cast<double>(n) + 1.0) * p));
  // For p close to 1 the product (n + 1) p can round up to n + 1, one past the largest count.
  const std::int32_t top = std::min(mode, n);
  const double ratio = p / (1.0 - p);
  std::vector<double> below;  // top - 1, top - 2, ... relative to the mode's 1
  double w = 1.0;
  for (std::int32_t x = top; x > 0; --x) {
    w *= static_cast<double>(x) / (static_cast<double>(n - x + 1) * ratio);
    // Weights fall steadily away from the mode, so once one is below the cut the rest on that side
    // are too.
    if (w < kNegligibleWeight) break;
    below.push_back(w);
  }
  std::vector<double> above;
  w = 1.0;
  for (std::int32_t x = top; x < n; ++x) {
    w *= static_cast<double>(n - x) / static_cast<double>(x + 1) * ratio;
    if (w < kNegligibleWeight) break;
    above.push_back(w);
  }
  out.from = top - static_cast<std::int32_t>(below.size());
  out.w.assign(below.rbegin(), below.rend());
  out.w.push_back(1.0);
  out.w.insert(out.w.end(), above.begin(), above.end());
  double total = 0.0;
  for (const double v : out.w) total += v;
  for (double& v : out.w) v /= total;
  return out;
}

namespace {

// Mean and variance of T_g over x' for a heterozygote at more than two
// alleles: exact in the count of `exactAllele` (the rarer in the source),
// second order in the other's conditional binomial count.
TermMoments heterozygoteMoments(const GenotypeTerm& t, std::int32_t n2, const CountWeights& wu, double pExact,
                                double pOther, bool exactIsA) {
  // With the exact allele's copies set aside, the other's share is taken among the remaining
  // alleles; the clamp holds q in range when rounding carries the quotient past 1.
  const double q = std::clamp(pOther / (1.0 - pExact), 0.0, 1.0);
  std::vector<double> means(wu.w.size());
  std::vector<double> variances(wu.w.size());
  double mean = 0.0;
  double total = 0.0;
  for (std::size_t i = 0; i < wu.w.size(); ++i) {
    const double xu = static_cast<double>(wu.from + static_cast<std::int32_t>(i));
    const double rest = static_cast<double>(n2) - xu;
    const double m = rest * q;
    const double s2 = rest * q * (1.0 - q);
    // The divisor is linear in the other allele's count.
    const double alpha = exactIsA ? t.divisor(xu, 0.0) : t.divisor(0.0, xu);
    const double beta = (exactIsA ? t.divisor(xu, 1.0) : t.divisor(1.0, xu)) - alpha;
    const double at = alpha + beta * m;
    // Delta method: the variance of ln(divisor) is about the divisor's variance over its squared
    // mean, and the mean of the logarithm lies half of that below ln(at).
    const double spread = beta * beta * s2 / (at * at);
    means[i] = t.logPureSample - (std::log(at) - 0.5 * spread);
    variances[i] = spread;
    mean += wu.w[i] * means[i];
    total += wu.w[i];
  }
  mean /= total;
  double variance = 0.0;
  for (std::size_t i = 0; i < wu.w.size(); ++i) {
    const double d = means[i] - mean;
    // Total variance: the spread within one exact count plus that of the conditional means around
    // the overall mean.
    variance += wu.w[i] * (variances[i] + d * d);
  }
  return TermMoments{mean, variance / total};
}

}  // namespace

// An upper bound, as negligible weights and genotypes of zero draw weight yield no outcome. Above
// two alleles a heterozygote has n (n + 1) / 2 pairs with x'_a + x'_b <= 2 n_r: three alleles and
// sourceTyped = 2 give n = 5 and 3 * 5 + 3 * 15 = 60.
std::size_t exactOutcomeCount(std::int32_t alleles, std::int32_t sourceTyped) {
  const auto k = static_cast<std::size_t>(alleles);
  const std::size_t n = 2 * static_cast<std::size_t>(sourceTyped) + 1;
  if (k == 2) return 3 * n;
  return k * n + k * (k - 1) / 2 * n * (n + 1) / 2;
}

void newIndividualOutcomes(const NewIndividualMarker& marker, SourceSampling sampling,
                           std::vector<double>& probabilities, std::vector<double>& terms, MarkerMemo* memo) {
  const std::int32_t k = marker.alleles;
  OSTREL_INVARIANT(k >= 1 && marker.sample.size() == static_cast<std::size_t>(k) &&
                       marker.others.size() == static_cast<std::size_t>(k) &&
                       marker.source.size() == static_cast<std::size_t>(k),
                   "a new individual's marker has k counts on every side");
  MarkerMemo local;
  MarkerMemo& m = memo != nullptr ? *memo : local;
  const std::int32_t n2 = 2 * marker.sourceTyped;
  // A ready memo is used without comparing it to the marker, so one filled for other source
  // counts, class or typed counts would give wrong weights.
  if (!m.ready) {
    const double estimateDenominator = static_cast<double>(n2) + 1.0;
    const double c = 1.0 / static_cast<double>(k);
    for (std::int32_t a = 0; a < k; ++a) {
      m.estimate.push_back(
          std::min(1.0, (static_cast<double>(marker.source[static_cast<std::size_t>(a)]) + c) / estimateDenominator));
      m.weights.push_back(significantWeights(n2, m.estimate.back()));
    }
    double totalDraw = 0.0;
    for (std::int32_t a = 0; a < k; ++a) {
      for (std::int32_t b = a; b < k; ++b) {
        // Stored in the order in which the loops below step index; the two enumerations must stay
        // alike.
        m.draw.push_back(drawProbability(marker, Genotype{a, b}));
        totalDraw += m.draw.back();
      }
    }
    OSTREL_INVARIANT(totalDraw > 0.0, "the alternative draws some genotype");
    for (double& p : m.draw) p /= totalDraw;
    m.ready = true;
  }
  probabilities.clear();
  terms.clear();
  std::size_t index = 0;
  for (std::int32_t a = 0; a < k; ++a) {
    for (std::int32_t b = a; b < k; ++b, ++index) {
      const Genotype g{a, b};
      const double pg = m.draw[index];
      // The negated test also skips a NaN weight; index still advances, as it is stepped in the
      // loop header.
      if (!(pg > 0.0)) continue;
      const GenotypeTerm t = genotypeTerm(marker, g);
      const double pa = m.estimate[static_cast<std::size_t>(a)];
      const double pb = m.estimate[static_cast<std::size_t>(b)];
      const CountWeights& wa = m.weights[static_cast<std::size_t>(a)];
      // At two alleles x'_b = 2 n_r - x'_a.
      const bool oneCount = t.homozygote || k == 2;
      if (sampling == SourceSampling::kExact) {
        for (std::size_t i = 0; i < wa.w.size(); ++i) {
          const std::int32_t xa = wa.from + static_cast<std::int32_t>(i);
          if (oneCount) {
            probabilities.push_back(pg * wa.w[i]);
            terms.push_back(t.term(xa, static_cast<double>(n2 - xa)));
            continue;
          }
          // Given x'_a, the other 2 n_r - x'_a copies are binomial for b, so the product of the
          // two weights is the multinomial weight of the pair.
          const CountWeights wb = significantWeights(n2 - xa, std::clamp(pb / (1.0 - pa), 0.0, 1.0));
          for (std::size_t j = 0; j < wb.w.size(); ++j) {
            const std::int32_t xb = wb.from + static_cast<std::int32_t>(j);
            probabilities.push_back(pg * wa.w[i] * wb.w[j]);
            terms.push_back(t.term(xa, xb));
          }
        }
        continue;
      }
      // Members of a block differ in a term just through these two counts, so moments found for
      // one serve others that match. Whatever else the term reads is absent from the key and must
      // be the same for the whole block.
      const auto key = std::make_tuple(a, b, t.sampleA, t.sampleB);
      auto hit = m.moments.find(key);
      if (hit == m.moments.end()) {
        TermMoments moments;
        if (oneCount) {
          thread_local std::vector<double> values;
          values.resize(wa.w.size());
          for (std::size_t i = 0; i < wa.w.size(); ++i) {
            const std::int32_t xa = wa.from + static_cast<std::int32_t>(i);
            values[i] = t.term(xa, static_cast<double>(n2 - xa));
            moments.mean += wa.w[i] * values[i];
          }
          for (std::size_t i = 0; i < wa.w.size(); ++i) {
            const double d = values[i] - moments.mean;
            moments.variance += wa.w[i] * d * d;
          }
        } else if (pa <= pb) {
          moments = heterozygoteMoments(t, n2, wa, pa, pb, true);
        } else {
          // The roles swap when b is the rarer: its weights are walked exactly and a's count is
          // approximated.
          moments = heterozygoteMoments(t, n2, m.weights[static_cast<std::size_t>(b)], pb, pa, false);
        }
        hit = m.moments.emplace(key, moments).first;
      }
      const TermMoments& moments = hit->second;
      const double sigma = std::sqrt(std::max(0.0, moments.variance));
      if (sigma > 0.0) {
        // Half the weight at mean - sigma and half at mean + sigma reproduces both moments: mean
        // 0.4 and variance 0.09 become the terms 0.1 and 0.7.
        probabilities.push_back(0.5 * pg);
        terms.push_back(moments.mean - sigma);
        probabilities.push_back(0.5 * pg);
        terms.push_back(moments.mean + sigma);
      } else {
        probabilities.push_back(pg);
        terms.push_back(moments.mean);
      }
    }
  }
}

MarkerLaw newIndividualLaw(const NewIndividualMarker& marker, SourceSampling sampling) {
  std::vector<double> probabilities;
  std::vector<double> terms;
  newIndividualOutcomes(marker, sampling, probabilities, terms, nullptr);
  return markerLaw(probabilities, terms);
}

}  // namespace ostrel
