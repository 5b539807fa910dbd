// The law of a new individual's term against a brute-force average: every
// fresh source sample x' (every composition of its 2 n_r alleles, multinomial
// weights) and every genotype of the report's alternative, the terms formed
// with the model's own functions on the adjusted integer counts.
#include "analytic/new_individual_law.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <vector>

#include "analytic/exact_distribution.h"
#include "model/genotype_model.h"

namespace ostrel {
namespace {

struct Outcome {
  double probability;
  double term;
};

void compositions(std::int32_t k, std::int32_t total, std::vector<std::int32_t>& parts, std::int32_t at,
                  const std::function<void(const std::vector<std::int32_t>&)>& visit) {
  if (at == k - 1) {
    parts[static_cast<std::size_t>(at)] = total;
    visit(parts);
    return;
  }
  for (std::int32_t x = 0; x <= total; ++x) {
    parts[static_cast<std::size_t>(at)] = x;
    compositions(k, total - x, parts, at + 1, visit);
  }
}

double multinomial(const std::vector<std::int32_t>& x, const std::vector<double>& p) {
  double logWeight = 0.0;
  std::int32_t n = 0;
  for (std::size_t a = 0; a < x.size(); ++a) {
    logWeight += static_cast<double>(x[a]) * std::log(p[a]) - std::lgamma(static_cast<double>(x[a]) + 1.0);
    n += x[a];
  }
  return std::exp(logWeight + std::lgamma(static_cast<double>(n) + 1.0));
}

struct Case {
  const char* name;
  std::vector<std::int32_t> sample;  // the sample's counts, the tested individual's alleles among them
  std::int32_t sampleTyped;
  std::vector<std::int32_t> source;
  std::int32_t sourceTyped;
  std::int32_t generationClass;
  bool pair;  // a pair test: nothing replaced, the new individual joins
  Genotype replaced;
};

// The brute-force law: the average over every x' of the law over g.
std::vector<Outcome> bruteForce(const Case& c) {
  const auto k = static_cast<std::int32_t>(c.sample.size());
  const double prior = 1.0 / static_cast<double>(k);
  std::vector<double> estimate;
  for (const std::int32_t x : c.source) {
    estimate.push_back((static_cast<double>(x) + prior) / (2.0 * c.sourceTyped + 1.0));
  }
  const double w = c.generationClass >= 1 ? mixWeight(c.generationClass) : 1.0;
  std::vector<std::pair<Genotype, double>> draws;
  double total = 0.0;
  for (std::int32_t a = 0; a < k; ++a) {
    for (std::int32_t b = a; b < k; ++b) {
      const Genotype g{a, b};
      const double pure = genotypeProbPure(g, c.source.data(), c.sourceTyped, k);
      const double samplePure = genotypeProbPure(g, c.sample.data(), c.sampleTyped, k);
      const double p =
          c.generationClass >= 1
              ? mixtureProb(genotypeProbHybrid(g, c.sample.data(), c.source.data(), c.sampleTyped, c.sourceTyped, k),
                            samplePure, w)
              : pure;
      draws.emplace_back(g, p);
      total += p;
    }
  }
  std::vector<Outcome> law;
  std::vector<std::int32_t> parts(static_cast<std::size_t>(k));
  compositions(k, 2 * c.sourceTyped, parts, 0, [&](const std::vector<std::int32_t>& fresh) {
    const double weight = multinomial(fresh, estimate);
    for (const auto& [g, p] : draws) {
      std::vector<std::int32_t> joined = c.sample;
      std::int32_t typed = c.sampleTyped;
      if (c.pair) {
        ++typed;
      } else {
        --joined[static_cast<std::size_t>(c.replaced.a)];
        --joined[static_cast<std::size_t>(c.replaced.b)];
      }
      ++joined[static_cast<std::size_t>(g.a)];
      ++joined[static_cast<std::size_t>(g.b)];
      const double pure = genotypeProbPure(g, joined.data(), typed, k);
      const double divisor =
          c.generationClass >= 1
              ? mixtureProb(genotypeProbHybrid(g, joined.data(), fresh.data(), typed, c.sourceTyped, k), pure, w)
              : genotypeProbPure(g, fresh.data(), c.sourceTyped, k);
      law.push_back(Outcome{weight * p / total, std::log(pure) - std::log(divisor)});
    }
  });
  return law;
}

struct LawUnderTest {
  std::vector<double> others;
  NewIndividualMarker marker;
};

LawUnderTest markerOf(const Case& c) {
  LawUnderTest out;
  out.others.assign(c.sample.begin(), c.sample.end());
  double typed = c.sampleTyped;
  if (!c.pair) {
    out.others[static_cast<std::size_t>(c.replaced.a)] -= 1.0;
    out.others[static_cast<std::size_t>(c.replaced.b)] -= 1.0;
    typed -= 1.0;
  }
  out.marker.alleles = static_cast<std::int32_t>(c.sample.size());
  out.marker.sample = c.sample;
  out.marker.sampleTyped = c.sampleTyped;
  out.marker.others = out.others;
  out.marker.othersTyped = typed;
  out.marker.source = c.source;
  out.marker.sourceTyped = c.sourceTyped;
  out.marker.generationClass = c.generationClass;
  return out;
}

double lowerTailOf(const std::vector<Outcome>& law, double s) {
  double sum = 0.0;
  for (const Outcome& o : law) sum += o.term <= s ? o.probability : 0.0;
  return sum;
}

std::vector<Outcome> outcomesOf(const MarkerLaw& law) {
  std::vector<Outcome> out;
  for (const LawOutcome& o : law.outcomes) out.push_back(Outcome{o.probability, o.term});
  return out;
}

double meanOf(const std::vector<Outcome>& law) {
  double mean = 0.0;
  for (const Outcome& o : law) mean += o.probability * o.term;
  return mean;
}

double varianceOf(const std::vector<Outcome>& law) {
  const double mean = meanOf(law);
  double variance = 0.0;
  for (const Outcome& o : law) variance += o.probability * (o.term - mean) * (o.term - mean);
  return variance;
}

// Points between the brute-force law's distinct terms, where a tail does not
// depend on the last bits of a term.
std::vector<double> probePoints(std::vector<Outcome> law) {
  std::sort(law.begin(), law.end(), [](const Outcome& x, const Outcome& y) { return x.term < y.term; });
  std::vector<double> points{law.front().term - 1.0};
  for (std::size_t i = 1; i < law.size(); ++i) {
    if (law[i].term - law[i - 1].term > 1e-9) points.push_back(0.5 * (law[i].term + law[i - 1].term));
  }
  points.push_back(law.back().term + 1.0);
  return points;
}

const std::vector<Case>& cases() {
  static const std::vector<Case> all{
      {"biallelic, class 0, individual", {7, 3}, 5, {2, 8}, 5, 0, false, {0, 1}},
      {"biallelic, class 0, homozygote replaced", {9, 1}, 5, {1, 9}, 5, 0, false, {0, 0}},
      {"biallelic, class 1, individual", {7, 3}, 5, {2, 8}, 5, 1, false, {0, 0}},
      {"biallelic, class 2, pair", {6, 4}, 5, {3, 7}, 5, 2, true, {}},
      {"biallelic, allele absent from the source", {8, 2}, 5, {0, 10}, 5, 0, false, {0, 1}},
      {"three alleles, class 0, individual", {4, 3, 3}, 5, {1, 2, 5}, 4, 0, false, {0, 2}},
      {"three alleles, class 1, individual", {4, 3, 3}, 5, {1, 2, 5}, 4, 1, false, {1, 2}},
      {"three alleles, class 0, pair", {5, 4, 1}, 5, {2, 2, 4}, 4, 0, true, {}},
      {"three alleles, class 1, rare alleles", {8, 1, 1}, 5, {6, 1, 1}, 4, 1, false, {0, 1}},
  };
  return all;
}

// The exact form is the brute-force average, tail for tail, at every number of alleles.
TEST(NewIndividualLaw, ExactFormIsTheAverageOverEveryFreshSourceSample) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    const std::vector<Outcome> reference = bruteForce(c);
    const LawUnderTest under = markerOf(c);
    const std::vector<Outcome> exact = outcomesOf(newIndividualLaw(under.marker, SourceSampling::kExact));
    for (const double s : probePoints(reference)) {
      EXPECT_NEAR(lowerTailOf(exact, s), lowerTailOf(reference, s), 1e-12) << "at " << s;
    }
  }
}

// The moment-matched form keeps each genotype's mean and variance over x': exactly at two
// alleles and for homozygotes, to second order for the heterozygotes of more alleles.
TEST(NewIndividualLaw, MomentFormKeepsTheMeanAndVariance) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    const std::vector<Outcome> reference = bruteForce(c);
    const LawUnderTest under = markerOf(c);
    const std::vector<Outcome> moments = outcomesOf(newIndividualLaw(under.marker, SourceSampling::kMoments));
    const bool biallelic = c.sample.size() == 2;
    const double meanGap = std::fabs(meanOf(moments) - meanOf(reference));
    const double varianceGap = std::fabs(varianceOf(moments) / varianceOf(reference) - 1.0);
    std::printf("[ %s ] mean gap %.2e nats, relative variance gap %.2e\n", c.name, meanGap, varianceGap);
    EXPECT_LE(meanGap, biallelic ? 1e-12 : 0.02);
    EXPECT_LE(varianceGap, biallelic ? 1e-10 : 0.05);
  }
}

// A test sums independent marker terms: over a few markers (as many as the exact sums allow)
// the moment-matched laws give the tail of the exact ones where a power is read (between its
// 5 % and 95 % points). More markers only smooth the sum further.
TEST(NewIndividualLaw, MomentFormGivesTheTailOfASumOfMarkers) {
  for (const bool biallelic : {true, false}) {
    std::vector<MarkerLaw> exact;
    std::vector<MarkerLaw> moments;
    std::vector<LawUnderTest> kept;
    for (const Case& c : cases()) {
      if ((c.sample.size() == 2) != biallelic) continue;
      kept.push_back(markerOf(c));
    }
    const std::size_t markers = biallelic ? 4 : 2;
    for (std::size_t i = 0; exact.size() < markers; ++i) {
      const LawUnderTest& under = kept[i % kept.size()];
      exact.push_back(newIndividualLaw(under.marker, SourceSampling::kExact));
      moments.push_back(newIndividualLaw(under.marker, SourceSampling::kMoments));
    }
    const auto exactSum = exactDistribution(exact, std::size_t{1} << 22);
    const auto momentSum = exactDistribution(moments, std::size_t{1} << 22);
    ASSERT_TRUE(exactSum && momentSum);
    double largest = 0.0;
    for (const double level : {0.05, 0.2, 0.5, 0.8, 0.95}) {
      const double s = exactQuantile(*exactSum, level);
      const double gap = std::fabs(exactLowerTail(*momentSum, s).lower - exactLowerTail(*exactSum, s).lower);
      largest = std::max(largest, gap);
    }
    std::printf("[ %s, %zu markers ] largest tail gap of the moment form %.4f\n",
                biallelic ? "two alleles" : "three alleles", markers, largest);
    EXPECT_LE(largest, 0.05);
  }
}

// With samples a thousand times larger the sampling of the source and the tested individual's
// place in its sample's counts stop mattering: the new individual's term has the mean and
// variance of the report's alternative. With the small samples they do matter.
TEST(NewIndividualLaw, LargeSamplesGiveTheReportsAlternative) {
  for (const Case& small : cases()) {
    SCOPED_TRACE(small.name);
    // An allele the source lacks keeps a fresh count of about one at any size (the prior's
    // share of 2n + 1 draws), so its sampling never stops mattering.
    if (std::find(small.source.begin(), small.source.end(), 0) != small.source.end()) continue;
    Case large = small;
    for (std::int32_t& x : large.sample) x *= 1000;
    for (std::int32_t& x : large.source) x *= 1000;
    large.sampleTyped *= 1000;
    large.sourceTyped *= 1000;
    double largeGap = 0.0;
    double smallGap = 0.0;
    for (const Case* c : {&small, static_cast<const Case*>(&large)}) {
      // The report's alternative: g from the data's counts, the term with them as they are.
      const auto k = static_cast<std::int32_t>(c->sample.size());
      const double w = c->generationClass >= 1 ? mixWeight(c->generationClass) : 1.0;
      std::vector<Outcome> report;
      double total = 0.0;
      for (std::int32_t a = 0; a < k; ++a) {
        for (std::int32_t b = a; b < k; ++b) {
          const Genotype g{a, b};
          const double pure = genotypeProbPure(g, c->sample.data(), c->sampleTyped, k);
          const double source = genotypeProbPure(g, c->source.data(), c->sourceTyped, k);
          const double mixture = mixtureProb(
              genotypeProbHybrid(g, c->sample.data(), c->source.data(), c->sampleTyped, c->sourceTyped, k), pure, w);
          const double divisor = c->generationClass >= 1 ? mixture : source;
          report.push_back(Outcome{c->generationClass >= 1 ? mixture : source, std::log(pure) - std::log(divisor)});
          total += report.back().probability;
        }
      }
      for (Outcome& o : report) o.probability /= total;
      const LawUnderTest under = markerOf(*c);
      const std::vector<Outcome> fresh = outcomesOf(newIndividualLaw(under.marker, SourceSampling::kMoments));
      (c == &large ? largeGap : smallGap) = std::fabs(meanOf(fresh) - meanOf(report));
      if (c == &large) {
        EXPECT_NEAR(meanOf(fresh), meanOf(report), 5e-3);
        EXPECT_NEAR(varianceOf(fresh) / varianceOf(report), 1.0, 0.02);
        std::printf("  variance at 1000 times: new %.6f, report's %.6f\n", varianceOf(fresh), varianceOf(report));
      }
    }
    std::printf(
        "[ %s ] mean of the term, new against the report's: %.4f nats at the fixture's size, %.6f at "
        "1000 times it\n",
        small.name, smallGap, largeGap);
    // The gap shrinks as 1 / n: by far more than a hundredfold for samples a thousand times larger.
    EXPECT_GT(smallGap, 100.0 * largeGap);
  }
}

// The fresh count's binomial weights, cut where they stop mattering, against the formula.
TEST(NewIndividualLaw, SignificantWeightsAreTheBinomialsAboveTheCut) {
  struct WeightCase {
    std::int32_t n;
    double p;
  };
  for (const WeightCase& c : {WeightCase{0, 0.3}, WeightCase{10, 0.0}, WeightCase{10, 1.0}, WeightCase{1, 0.5},
                              WeightCase{40, 0.01}, WeightCase{200, 0.5}, WeightCase{5000, 0.999}}) {
    SCOPED_TRACE(testing::Message() << "n " << c.n << ", p " << c.p);
    const CountWeights weights = significantWeights(c.n, c.p);
    double total = 0.0;
    for (std::size_t i = 0; i < weights.w.size(); ++i) {
      const std::int32_t x = weights.from + static_cast<std::int32_t>(i);
      total += weights.w[i];
      if (c.p <= 0.0 || c.p >= 1.0) {
        EXPECT_EQ(x, c.p >= 1.0 ? c.n : 0);
        continue;
      }
      const double direct = std::exp(std::lgamma(c.n + 1.0) - std::lgamma(x + 1.0) - std::lgamma(c.n - x + 1.0) +
                                     x * std::log(c.p) + (c.n - x) * std::log1p(-c.p));
      EXPECT_NEAR(weights.w[i], direct, 1e-12 + 1e-9 * direct) << "x = " << x;
    }
    EXPECT_NEAR(total, 1.0, 1e-12);
    EXPECT_GE(weights.from, 0);
    EXPECT_LE(weights.from + static_cast<std::int32_t>(weights.w.size()) - 1, c.n);
  }
}

}  // namespace
}  // namespace ostrel
