// The saddlepoint tail against the exact distribution where both can run, in
// deep tails against closed forms, and at the edges of the support.
#include "analytic/saddlepoint.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
#include <numbers>
#include <optional>
#include <ostream>
#include <random>
#include <vector>

#include "analytic/exact_distribution.h"
#include "analytic/law_fixtures.h"
#include "analytic/tail_distribution.h"

namespace ostrel {
namespace {

double quantileOf(std::vector<double> values, double q) {
  std::sort(values.begin(), values.end());
  return values[static_cast<std::size_t>(q * static_cast<double>(values.size() - 1))];
}

// A test's markers by their numbers of alleles, with random allele counts.
struct ComparisonCase {
  std::uint64_t seed;
  std::vector<std::int32_t> alleles;
};

void PrintTo(const ComparisonCase& c, std::ostream* out) {
  *out << "seed " << c.seed << ", " << c.alleles.size() << " markers";
}

std::vector<test::MarkerFixture> markersOf(const ComparisonCase& c) {
  std::mt19937_64 rng(c.seed);
  std::vector<test::MarkerFixture> markers;
  for (std::int32_t k : c.alleles) markers.push_back(test::randomMarker(rng, k, 20));
  return markers;
}

// ln(e^a + e^b).
long double logSum(long double a, long double b) {
  if (a < b) std::swap(a, b);
  if (b == -std::numeric_limits<long double>::infinity()) return a;
  return a + std::log1p(std::exp(b - a));
}

class SaddlepointAgainstExact : public ::testing::TestWithParam<ComparisonCase> {};

// Room for the exact distribution of the cases below (up to about 10^6 sums).
constexpr std::size_t kLargeSupport = std::size_t{1} << 21;
// Points compared per law: spread evenly over the attainable sums.
constexpr std::size_t kPointsPerLaw = 10000;
// The rule: within 5 % of the exact tail wherever that is at least 1e-6.
constexpr double kRelativeError = 0.05;
constexpr double kSmallestTail = 1e-6;
// With 8 to 12 markers of 2 to 5 alleles the far tail is lumpy: single sums
// there carry several per cent of the tail beyond them, and the steps wander
// around any smooth curve by up to some 15 % near 1e-5. The saddlepoint alone
// keeps 99 % of the points within 5 % and none off by half; the program
// enumerates such tests (kExactProductLimit), and its answer meets the rule.
constexpr double kLumpyTailError = 0.5;

struct ErrorFigures {
  std::vector<double> saddlepoint;
  std::vector<double> program;
};

void printErrors(const char* what, const std::vector<double>& errors) {
  std::cout << "  " << what << ": " << errors.size() << " points, relative error of F: median "
            << quantileOf(errors, 0.5) << ", 99th percentile " << quantileOf(errors, 0.99) << ", largest "
            << quantileOf(errors, 1.0) << "\n";
}

// Between two neighbouring sums the exact tail is flat and a smooth
// approximation crosses the step: compared there, at evenly spread midpoints
// (most sums lie in the far tails), wherever the exact tail is at least 1e-6.
TEST_P(SaddlepointAgainstExact, RelativeErrorOfTheTailIsWithinFivePerCentDownTo1e6) {
  const auto markers = markersOf(GetParam());
  ErrorFigures errors;
  for (bool second : {false, true}) {
    const auto laws = second ? test::alternativeLaws(markers) : test::nullLaws(markers);
    const auto exact = exactDistribution(laws, kLargeSupport);
    ASSERT_TRUE(exact.has_value());
    // Past the default support bound: sums that seldom merge.
    ASSERT_GT(exact->values.size(), kExactSupportLimit);
    const SaddlepointLaw law = saddlepointLaw(laws);
    const TailDistribution program = tailDistribution(laws);
    const auto& values = exact->values;
    const std::size_t step = std::max<std::size_t>(1, values.size() / kPointsPerLaw);
    for (std::size_t i = 0; i + 1 < values.size(); i += step) {
      const double s = 0.5 * (values[i] + values[i + 1]);
      const TailProbability truth = exactLowerTail(*exact, s);
      if (truth.lower < kSmallestTail) continue;
      const TailProbability approx = saddlepointLowerTail(law, s);
      const double error = std::abs(approx.lower / truth.lower - 1.0);
      EXPECT_LE(error, kLumpyTailError) << "s=" << s << " exact " << truth.lower << " saddlepoint " << approx.lower;
      errors.saddlepoint.push_back(error);
      const TailProbability answer = lowerTail(program, s);
      const double programError = std::abs(answer.lower / truth.lower - 1.0);
      EXPECT_LE(programError, kRelativeError) << "s=" << s << " exact " << truth.lower << " program " << answer.lower
                                              << " by " << tailMethodName(answer.method);
      errors.program.push_back(programError);
    }
  }
  ASSERT_FALSE(errors.saddlepoint.empty());
  EXPECT_LE(quantileOf(errors.saddlepoint, 0.99), kRelativeError);
  printErrors("saddlepoint alone", errors.saddlepoint);
  printErrors("the program's tail", errors.program);
}

INSTANTIATE_TEST_SUITE_P(EightToTwelveMarkers, SaddlepointAgainstExact,
                         ::testing::Values(ComparisonCase{11, {4, 3, 3, 3, 3, 2, 2, 2}},
                                           ComparisonCase{12, {5, 4, 3, 3, 2, 2, 2, 2}},
                                           ComparisonCase{13, {3, 3, 3, 3, 2, 2, 2, 2, 2, 2}},
                                           ComparisonCase{14, {4, 3, 3, 2, 2, 2, 2, 2, 2, 2}},
                                           ComparisonCase{15, {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2}},
                                           ComparisonCase{16, {3, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2}}));

// The sums at or below `ceiling`, exactly: the convolution of the laws with
// every partial sum dropped that cannot end at or below the ceiling, however
// small the terms still to come. Nothing when more than `budget` partial sums
// would be kept. Independent of the library's enumeration.
struct LowerSums {
  std::vector<double> values;         // ascending
  std::vector<long double> logLower;  // ln P(S <= values[i])
};

std::optional<LowerSums> lowerSums(const std::vector<MarkerLaw>& laws, double ceiling, std::size_t budget) {
  struct Atom {
    double value;
    long double logMass;
  };
  std::vector<double> lowestRest(laws.size() + 1, 0.0);
  double magnitude = 0.0;
  for (std::size_t m = laws.size(); m-- > 0;) {
    lowestRest[m] = lowestRest[m + 1] + laws[m].outcomes.front().term;
    magnitude += std::abs(laws[m].outcomes.front().term) + std::abs(laws[m].outcomes.back().term);
  }
  // Rounding moves a sum by far less than this: keep a partial sum in doubt.
  const double slack = 1e-9 * (magnitude + std::abs(ceiling));
  std::vector<Atom> atoms{Atom{0.0, 0.0L}};
  for (std::size_t m = 0; m < laws.size(); ++m) {
    std::vector<Atom> next;
    for (const Atom& a : atoms) {
      for (const LawOutcome& o : laws[m].outcomes) {
        const double v = a.value + o.term;
        if (v + lowestRest[m + 1] <= ceiling + slack) next.push_back(Atom{v, a.logMass + o.logProbability});
      }
    }
    if (next.size() > budget) return std::nullopt;
    std::sort(next.begin(), next.end(), [](const Atom& x, const Atom& y) { return x.value < y.value; });
    atoms.clear();
    for (const Atom& a : next) {
      if (!atoms.empty() && atoms.back().value == a.value) {
        atoms.back().logMass = logSum(atoms.back().logMass, a.logMass);
      } else {
        atoms.push_back(a);
      }
    }
  }
  LowerSums sums;
  long double below = -std::numeric_limits<long double>::infinity();
  for (const Atom& a : atoms) {
    if (a.value > ceiling) break;
    below = logSum(below, a.logMass);
    sums.values.push_back(a.value);
    sums.logLower.push_back(below);
  }
  return sums;
}

class SaddlepointFarTail : public ::testing::TestWithParam<ComparisonCase> {};

// Up to the 1e-4 quantile, where the tail is lumpy if anywhere.
constexpr double kFarTailLevel = 1e-4;
constexpr std::size_t kLowerSumsBudget = std::size_t{1} << 22;
// Past the product bound the far tail can still be a little lumpy: measured,
// 99 % of the points within 2 % and the largest error 5.0 % (14 biallelic
// markers) and 7.5 % (8 markers of 2 to 5 alleles), near F = 2e-6.
constexpr double kPastTheBoundError = 0.1;

// Tests whose markers can form more sums than the program enumerates, so that
// it answers by the saddlepoint: compared with the exact tail, found by
// enumerating only the sums below the 1e-4 quantile, at the midpoints between
// neighbouring sums where that tail is at least 1e-6.
TEST_P(SaddlepointFarTail, NinetyNinePerCentOfTheFarTailIsWithinFivePerCentDownTo1e6) {
  const auto markers = markersOf(GetParam());
  std::vector<double> errors;
  for (bool second : {false, true}) {
    const auto laws = second ? test::alternativeLaws(markers) : test::nullLaws(markers);
    const TailDistribution program = tailDistribution(laws);
    ASSERT_EQ(distributionMethod(program), TailMethod::kSaddlepoint);
    const double ceiling = saddlepointQuantile(program.saddlepoint, kFarTailLevel);
    const auto sums = lowerSums(laws, ceiling, kLowerSumsBudget);
    ASSERT_TRUE(sums.has_value());
    const std::size_t step = std::max<std::size_t>(1, sums->values.size() / kPointsPerLaw);
    for (std::size_t i = 0; i + 1 < sums->values.size(); i += step) {
      const double truth = std::exp(static_cast<double>(sums->logLower[i]));
      if (truth < kSmallestTail) continue;
      const double s = 0.5 * (sums->values[i] + sums->values[i + 1]);
      const TailProbability answer = lowerTail(program, s);
      const double error = std::abs(answer.lower / truth - 1.0);
      EXPECT_LE(error, kPastTheBoundError) << "s=" << s << " exact " << truth << " saddlepoint " << answer.lower;
      errors.push_back(error);
    }
  }
  ASSERT_FALSE(errors.empty());
  EXPECT_LE(quantileOf(errors, 0.99), kRelativeError);
  printErrors("saddlepoint, far tail", errors);
}

// Larger cases form more than the budget's sums below the 1e-4 quantile.
INSTANTIATE_TEST_SUITE_P(BeyondTheProductBound, SaddlepointFarTail,
                         ::testing::Values(ComparisonCase{61, {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2}},
                                           ComparisonCase{63, {5, 5, 4, 4, 3, 3, 3, 2}}));

TEST(Saddlepoint, QuantileReachesItsLevelUnderTheExactDistribution) {
  const auto markers = markersOf(ComparisonCase{21, {3, 3, 3, 3, 2, 2, 2, 2, 2, 2}});
  const auto laws = test::nullLaws(markers);
  const auto exact = exactDistribution(laws, kLargeSupport);
  ASSERT_TRUE(exact.has_value());
  const SaddlepointLaw law = saddlepointLaw(laws);
  for (double level : {0.001, 0.01, 0.05, 0.2, 0.5, 0.8}) {
    const double c = saddlepointQuantile(law, level);
    EXPECT_NEAR(saddlepointLowerTail(law, c).lower / level, 1.0, 1e-7) << level;
    EXPECT_NEAR(exactLowerTail(*exact, c).lower / level, 1.0, 0.05) << level;
  }
}

// ln P(X = x) for X ~ Binomial(n, p), in long double.
long double logBinomialMass(int n, long double p, int x) {
  return std::lgamma(static_cast<long double>(n + 1)) - std::lgamma(static_cast<long double>(x + 1)) -
         std::lgamma(static_cast<long double>(n - x + 1)) + x * std::log(p) + (n - x) * std::log1p(-p);
}

// ln P(X + sqrt2 Y + sqrt3 Z >= v) for independent X, Y, Z ~ Binomial(n, p),
// summed over x and y with the tail of Z from a table: an independent closed form.
long double logThreeBinomialUpper(int n, long double p, long double v) {
  const long double zero = -std::numeric_limits<long double>::infinity();
  std::vector<long double> mass(static_cast<std::size_t>(n + 1));
  for (int x = 0; x <= n; ++x) mass[static_cast<std::size_t>(x)] = logBinomialMass(n, p, x);
  std::vector<long double> upper(static_cast<std::size_t>(n + 2), zero);  // ln P(Z >= z)
  for (int z = n; z >= 0; --z) {
    upper[static_cast<std::size_t>(z)] =
        logSum(upper[static_cast<std::size_t>(z + 1)], mass[static_cast<std::size_t>(z)]);
  }
  const long double b = std::numbers::sqrt2_v<long double>;
  const long double c = std::numbers::sqrt3_v<long double>;
  long double total = zero;
  for (int x = 0; x <= n; ++x) {
    for (int y = 0; y <= n; ++y) {
      const long double need = std::ceil((v - x - b * y) / c);
      const int from = need <= 0.0L ? 0 : static_cast<int>(std::min<long double>(need, n + 1));
      total = logSum(total, mass[static_cast<std::size_t>(x)] + mass[static_cast<std::size_t>(y)] +
                                upper[static_cast<std::size_t>(from)]);
    }
  }
  return total;
}

// The sum here is a mix of three lattices, its tail a little lumpy; measured
// |ln ratio| at most 0.025. What the test shows is that the tail keeps its
// relative accuracy from 1e-3 down to 1e-623, where F itself is 0.
constexpr double kDeepTailLogTolerance = 0.05;

TEST(Saddlepoint, DeepTailsDownTo1e600KeepTheirRelativeAccuracy) {
  // 600 markers: a third add -1, a third -sqrt 2, a third -sqrt 3, each with
  // probability 0.02, else 0; S <= s means X + sqrt2 Y + sqrt3 Z >= -s.
  constexpr int kEach = 200;
  const double rare[] = {0.02, 0.98};
  std::vector<MarkerLaw> laws;
  for (int m = 0; m < kEach; ++m) {
    laws.push_back(markerLaw(rare, std::vector<double>{-1.0, 0.0}));
    laws.push_back(markerLaw(rare, std::vector<double>{-std::numbers::sqrt2, 0.0}));
    laws.push_back(markerLaw(rare, std::vector<double>{-std::numbers::sqrt3, 0.0}));
  }
  const SaddlepointLaw law = saddlepointLaw(laws);
  const long double p = static_cast<long double>(laws[0].outcomes[0].probability);
  std::vector<double> errors;
  for (double s : {-30.3, -60.7, -100.1, -150.2, -200.3, -260.4, -330.5, -400.6, -480.7, -560.8, -640.9}) {
    const TailProbability tail = saddlepointLowerTail(law, s);
    const double expected = static_cast<double>(logThreeBinomialUpper(kEach, p, -s));
    ASSERT_TRUE(std::isfinite(tail.logLower)) << s;
    EXPECT_EQ(tail.method, TailMethod::kSaddlepoint);
    const double logError = std::abs(tail.logLower - expected);
    EXPECT_LE(logError, kDeepTailLogTolerance) << "s=" << s << " ln F " << tail.logLower << " closed form " << expected;
    errors.push_back(logError);
    std::cout << "  s=" << s << ": ln F " << tail.logLower << ", closed form " << expected << "\n";
  }
  std::cout << "  |ln ratio|: median " << quantileOf(errors, 0.5) << ", largest " << quantileOf(errors, 1.0) << "\n";
}

// A test's members lack a few of the markers of their block: the law of the
// markers kept, assembled from the block's parts, is the law of their laws.
TEST(Saddlepoint, LawOfTheMarkersKeptIsThatOfTheirLaws) {
  auto laws = test::nullLaws(test::randomMarkers(41, 40, 6));
  laws[7] = constantLaw(-0.25);  // a marker with one outcome adds to the sums but not to K
  const SaddlepointParts parts = saddlepointParts(laws);
  const std::vector<std::vector<std::size_t>> selections{
      {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19,
       20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39},
      {1, 2, 5, 7, 8, 13, 21, 22, 34, 39},
      {7},
      {}};
  for (const auto& kept : selections) {
    std::vector<MarkerLaw> chosen;
    for (const std::size_t i : kept) chosen.push_back(laws[i]);
    const SaddlepointLaw expected = saddlepointLaw(chosen);
    const SaddlepointLaw law = saddlepointLaw(parts, kept);
    ASSERT_EQ(law.markers.size(), expected.markers.size()) << kept.size() << " markers";
    EXPECT_EQ(law.outcomeCount, expected.outcomeCount);
    for (std::size_t i = 0; i < law.markers.size(); ++i) {
      const OutcomeRange at = law.markers[i];
      const OutcomeRange alone = expected.markers[i];
      ASSERT_EQ(at.to - at.from, alone.to - alone.from) << "marker " << i;
      for (std::uint32_t j = 0; j < at.to - at.from; ++j) {
        EXPECT_EQ(law.outcomes->centred[at.from + j], expected.outcomes->centred[alone.from + j]);
        EXPECT_EQ(law.outcomes->probability[at.from + j], expected.outcomes->probability[alone.from + j]);
        EXPECT_EQ(law.outcomes->logProbability[at.from + j], expected.outcomes->logProbability[alone.from + j]);
      }
    }
    // The law reads the outcomes of the parts: none are copied.
    EXPECT_EQ(law.outcomes, parts.outcomes);
    EXPECT_EQ(law.mean, expected.mean);
    EXPECT_EQ(law.variance, expected.variance);
    EXPECT_EQ(law.skewness, expected.skewness);
    EXPECT_EQ(law.minSum, expected.minSum);
    EXPECT_EQ(law.maxSum, expected.maxSum);
    EXPECT_EQ(law.logMassAtMin, expected.logMassAtMin);
    EXPECT_EQ(law.logMassAtMax, expected.logMassAtMax);
    EXPECT_EQ(law.nextAboveMin, expected.nextAboveMin);
    EXPECT_EQ(law.nextBelowMax, expected.nextBelowMax);
  }
}

// Every search ends on its root, whatever the target: K'(t) - s within the
// rounding of the searches' last step. A search that lands within a rounding
// of its root sees its next step fall on the bracket's edge; it must take
// that step, not bisect the bracket, which left some answers half the bracket
// (1e-6 of t) off.
TEST(Saddlepoint, EverySearchEndsOnItsRoot) {
  std::size_t searches = 0;
  double worst = 0.0;
  for (std::uint64_t seed : {51U, 52U, 53U, 54U}) {
    const SaddlepointLaw law = saddlepointLaw(test::nullLaws(test::randomMarkers(seed, 30, 12)));
    const double sd = std::sqrt(law.variance);
    constexpr int kTargets = 4000;
    for (int k = 1; k < kTargets; ++k) {
      // From 4 sd below the mean to 4 sd above, skipping the near-mean stretch
      // where t is below the search's own scale.
      const double z = -4.0 + 8.0 * k / kTargets;
      if (std::abs(z) < 0.05) continue;
      const double s = law.mean + z * sd;
      if (s <= law.minSum || s >= law.maxSum) continue;
      // Once from the normal approximation, and once more from the root found,
      // where every step lies within a rounding of t.
      const double first = solveSaddlepoint(law, s);
      for (const double t : {first, solveSaddlepoint(law, s, SaddlepointStart{first, centredCumulants(law, first)})}) {
        const CentredCumulants at = centredCumulants(law, t);
        const double miss = std::abs((at.k1 - (s - law.mean)) / at.k2) / std::max(std::abs(t), 1.0 / sd);
        worst = std::max(worst, miss);
        EXPECT_LE(miss, 1e-9) << "seed " << seed << ", s " << s;
        ++searches;
      }
    }
  }
  std::cout << "  " << searches << " searches, largest distance to the root " << worst << " of max(|t|, 1/sd)\n";
}

// Where a search starts changes its answer in the last digits only: near the
// root (as a block's root starts its members'), far off, on the wrong side of
// the mean, and with the cumulants at the start given rather than evaluated.
TEST(Saddlepoint, SearchesFromAnyStartFindTheSameAnswer) {
  const SaddlepointLaw law = saddlepointLaw(test::nullLaws(test::randomMarkers(43, 300, 2, 50)));
  const double sd = std::sqrt(law.variance);
  for (double level : {1e-12, 1e-4, 0.01, 0.3, 0.7, 0.99}) {
    const SaddlepointQuantile plain = saddlepointQuantileRoot(law, level);
    ASSERT_TRUE(std::isfinite(plain.t)) << level;
    EXPECT_NEAR(saddlepointLowerTail(law, plain.value).lower / level, 1.0, 1e-7) << level;
    for (double t : {plain.t, plain.t * 1.003, plain.t * 1.5 + 0.1 / sd, -plain.t, plain.t * 100.0}) {
      for (bool known : {false, true}) {
        SaddlepointStart start{t, {}};
        if (known) start.at = centredCumulants(law, t);
        const SaddlepointQuantile found = saddlepointQuantileRoot(law, level, start);
        // 1e-8 sd moves even a 1e-12 tail by some 1e-7 of itself.
        EXPECT_NEAR(found.value, plain.value, 1e-8 * sd) << level << " from t=" << t << (known ? " known" : "");
        const TailProbability tail = saddlepointLowerTail(law, plain.value, start);
        const TailProbability reference = saddlepointLowerTail(law, plain.value);
        EXPECT_NEAR(tail.logLower, reference.logLower, 1e-8) << level << " from t=" << t;
        EXPECT_NEAR(tail.logUpper, reference.logUpper, 1e-8) << level << " from t=" << t;
      }
    }
  }
}

TEST(Saddlepoint, EdgesOfTheSupportAreExact) {
  const auto markers = test::randomMarkers(31, 6, 4);
  const auto laws = test::nullLaws(markers);
  const SaddlepointLaw law = saddlepointLaw(laws);
  const auto exact = exactDistribution(laws);
  ASSERT_TRUE(exact.has_value());
  ASSERT_EQ(law.minSum, exact->values.front());
  ASSERT_EQ(law.maxSum, exact->values.back());
  const double lowest = exact->values.front();
  const double second = exact->values[1];
  const double highest = exact->values.back();

  EXPECT_EQ(saddlepointLowerTail(law, std::nextafter(lowest, -1e9)).lower, 0.0);
  EXPECT_EQ(saddlepointLowerTail(law, highest).lower, 1.0);
  EXPECT_EQ(saddlepointLowerTail(law, highest).upper, 0.0);
  for (double s : {lowest, 0.5 * (lowest + second)}) {
    const TailProbability tail = saddlepointLowerTail(law, s);
    EXPECT_EQ(tail.method, TailMethod::kExact);
    EXPECT_NEAR(tail.logLower, static_cast<double>(exact->logMass.front()), 1e-12);
  }
  const double belowTop = 0.5 * (exact->values[exact->values.size() - 2] + highest);
  EXPECT_NEAR(saddlepointLowerTail(law, belowTop).logUpper, static_cast<double>(exact->logMass.back()), 1e-12);
  // A level the lowest sum alone reaches has that sum as its quantile.
  EXPECT_EQ(saddlepointQuantile(law, 0.5 * std::exp(static_cast<double>(exact->logMass.front()))), lowest);
  EXPECT_EQ(saddlepointQuantile(law, 1.0), highest);
}

TEST(Saddlepoint, TailIsSmoothAndRisingAcrossTheMean) {
  // Near the mean the formula switches to its limit; the tail must not jump there.
  const auto laws = test::nullLaws(test::randomMarkers(41, 40, 6));
  const SaddlepointLaw law = saddlepointLaw(laws);
  const double sd = std::sqrt(law.variance);
  double previous = 0.0;
  for (int i = -2000; i <= 2000; ++i) {
    const double s = law.mean + sd * 1e-6 * i * std::abs(i) / 20.0;
    const TailProbability tail = saddlepointLowerTail(law, s);
    EXPECT_EQ(tail.method, TailMethod::kSaddlepoint);
    if (i > -2000) {
      EXPECT_GE(tail.lower, previous) << i;
      EXPECT_LE(tail.lower - previous, 2e-3) << i;  // the density near the mean is about 0.4 / sd
    }
    EXPECT_NEAR(tail.lower + tail.upper, 1.0, 1e-15);
    previous = tail.lower;
  }
}

}  // namespace
}  // namespace ostrel
