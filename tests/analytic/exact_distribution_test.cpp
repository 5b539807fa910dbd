// The exact distribution of a test's sum against a brute-force enumeration of
// every combination of genotypes, and against closed forms.
#include "analytic/exact_distribution.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
#include <vector>

#include "analytic/law_fixtures.h"

namespace ostrel {
namespace {

using test::MarkerFixture;

// Every combination of genotypes: its sum, formed as a replicate forms it
// (0.0, then each marker's term in marker order), and its probability, the
// product of the normalised genotype probabilities in long double.
struct Combination {
  double sum;
  long double probability;
};

std::vector<Combination> enumerateAll(const std::vector<MarkerFixture>& markers, bool second) {
  std::vector<Combination> all;
  std::vector<std::size_t> digit(markers.size(), 0);
  std::vector<long double> totals;
  for (const MarkerFixture& m : markers) {
    long double total = 0.0L;
    for (double p : second ? m.second : m.first) total += p;
    totals.push_back(total);
  }
  for (;;) {
    double sum = 0.0;
    long double probability = 1.0L;
    for (std::size_t m = 0; m < markers.size(); ++m) {
      sum += markers[m].terms[digit[m]];
      probability *= (second ? markers[m].second : markers[m].first)[digit[m]] / totals[m];
    }
    all.push_back(Combination{sum, probability});
    std::size_t m = 0;
    while (m < markers.size() && ++digit[m] == markers[m].terms.size()) digit[m++] = 0;
    if (m == markers.size()) break;
  }
  std::sort(all.begin(), all.end(), [](const Combination& x, const Combination& y) { return x.sum < y.sum; });
  return all;
}

// P(S <= s) and P(S > s) by adding up the combinations, each side from its own end.
struct BruteTail {
  long double lower = 0.0L;
  long double upper = 0.0L;
};
BruteTail bruteTail(const std::vector<Combination>& all, double s) {
  BruteTail tail;
  for (const Combination& c : all) {
    if (c.sum <= s) tail.lower += c.probability;
  }
  for (auto c = all.rbegin(); c != all.rend(); ++c) {
    if (c->sum > s) tail.upper += c->probability;
  }
  return tail;
}

double relativeError(double value, long double reference) {
  if (reference == 0.0L) return value == 0.0 ? 0.0 : std::numeric_limits<double>::infinity();
  return static_cast<double>(std::abs(static_cast<long double>(value) - reference) / reference);
}

struct BruteCase {
  std::uint64_t seed;
  int markers;
  std::int32_t maxAlleles;
};

class ExactAgainstBruteForce : public ::testing::TestWithParam<BruteCase> {};

// Both sides add the same masses in long double, in different orders and the
// library through logarithms (ln of masses as small as 1e-12): the difference
// is a few long double roundings per atom, far below half a unit in the last
// place of double for these few thousand atoms. So the rounded tails agree to
// the last bit or, where a tail lies next to a rounding boundary, within one
// unit: 2^-52 relative.
constexpr double kLastBitTolerance = 0x1p-52;

TEST_P(ExactAgainstBruteForce, TailsAtEverySumAndQuantilesAgreeToTheLastBit) {
  const BruteCase c = GetParam();
  const auto markers = test::randomMarkers(c.seed, c.markers, c.maxAlleles);
  double worst = 0.0;
  for (bool second : {false, true}) {
    const auto laws = second ? test::alternativeLaws(markers) : test::nullLaws(markers);
    const auto all = enumerateAll(markers, second);
    const auto d = exactDistribution(laws);
    ASSERT_TRUE(d.has_value());

    // The attainable sums are exactly the enumerated ones, bit for bit.
    std::vector<double> sums;
    for (const Combination& x : all) {
      if (sums.empty() || sums.back() != x.sum) sums.push_back(x.sum);
    }
    ASSERT_EQ(d->values, sums);

    // At every sum, between sums and beyond both ends.
    std::vector<double> points = sums;
    for (std::size_t i = 0; i + 1 < sums.size(); ++i) points.push_back(0.5 * (sums[i] + sums[i + 1]));
    points.push_back(sums.front() - 1.0);
    points.push_back(sums.back() + 1.0);
    for (double s : points) {
      const BruteTail brute = bruteTail(all, s);
      const TailProbability tail = exactLowerTail(*d, s);
      EXPECT_EQ(tail.method, TailMethod::kExact);
      const double lowerError = relativeError(tail.lower, brute.lower);
      const double upperError = relativeError(tail.upper, brute.upper);
      EXPECT_LE(lowerError, kLastBitTolerance) << "s=" << s;
      EXPECT_LE(upperError, kLastBitTolerance) << "s=" << s;
      worst = std::max({worst, lowerError, upperError});
      if (brute.lower > 0.0L) {
        EXPECT_NEAR(tail.logLower, static_cast<double>(std::log(brute.lower)), 1e-13);
      }
    }

    // The quantile: the smallest sum whose brute-force tail reaches the level.
    for (double level : {1e-4, 0.01, 0.05, 0.1, 0.5, 0.95, 1.0}) {
      long double running = 0.0L;
      double expected = sums.back();
      for (std::size_t i = 0; i < all.size(); ++i) {
        running += all[i].probability;
        const bool lastOfSum = i + 1 == all.size() || all[i + 1].sum != all[i].sum;
        if (lastOfSum && running >= static_cast<long double>(level) * (1.0L - 1e-15L)) {
          expected = all[i].sum;
          break;
        }
      }
      EXPECT_EQ(exactQuantile(*d, level), expected) << "level " << level;
    }
  }
  std::cout << "  largest relative difference from brute force: " << worst << " (" << worst / 0x1p-52
            << " units of 2^-52)\n";
}

INSTANTIATE_TEST_SUITE_P(OneToFourMarkers, ExactAgainstBruteForce,
                         ::testing::Values(BruteCase{1, 1, 6}, BruteCase{2, 1, 12}, BruteCase{3, 2, 5},
                                           BruteCase{4, 2, 10}, BruteCase{5, 3, 4}, BruteCase{6, 3, 6},
                                           BruteCase{7, 4, 3}, BruteCase{8, 4, 5}, BruteCase{9, 4, 2}));

TEST(ExactDistribution, EqualSumsMergeIntoOneAtom) {
  // Two markers with terms -1 and +1, each half the time: -2, 0 (twice), +2.
  const double half[] = {0.5, 0.5};
  const double terms[] = {-1.0, 1.0};
  const std::vector<MarkerLaw> laws{markerLaw(half, terms), markerLaw(half, terms)};
  const auto d = exactDistribution(laws);
  ASSERT_TRUE(d.has_value());
  EXPECT_EQ(d->values, (std::vector<double>{-2.0, 0.0, 2.0}));
  EXPECT_DOUBLE_EQ(exactLowerTail(*d, -2.0).lower, 0.25);
  EXPECT_DOUBLE_EQ(exactLowerTail(*d, 0.0).lower, 0.75);
  EXPECT_DOUBLE_EQ(exactLowerTail(*d, 1.9).upper, 0.25);
  EXPECT_EQ(exactLowerTail(*d, 2.0).lower, 1.0);
  EXPECT_EQ(exactLowerTail(*d, 2.0).upper, 0.0);
  EXPECT_EQ(exactLowerTail(*d, -2.5).lower, 0.0);
  EXPECT_EQ(exactLowerTail(*d, -2.5).logLower, -std::numeric_limits<double>::infinity());
  // Level 0.25 is reached at -2 itself; a hair above it needs 0.
  EXPECT_EQ(exactQuantile(*d, 0.25), -2.0);
  EXPECT_EQ(exactQuantile(*d, 0.2500001), 0.0);
}

TEST(ExactDistribution, AGenotypeThatCannotBeDrawnIsNoOutcomeAndEqualTermsMerge) {
  const double probabilities[] = {0.2, 0.0, 0.3, 0.5};
  const double terms[] = {1.5, -7.0, 1.5, -0.5};
  const MarkerLaw law = markerLaw(probabilities, terms);
  ASSERT_EQ(law.outcomes.size(), 2u);
  EXPECT_EQ(law.outcomes[0].term, -0.5);
  EXPECT_DOUBLE_EQ(law.outcomes[0].probability, 0.5);
  EXPECT_EQ(law.outcomes[1].term, 1.5);
  EXPECT_DOUBLE_EQ(law.outcomes[1].probability, 0.5);
}

TEST(ExactDistribution, StopsWhenTheDistinctSumsExceedTheLimit) {
  // Three markers with three terms at incommensurate spacings: 27 distinct sums.
  const double third[] = {0.2, 0.3, 0.5};
  const std::vector<MarkerLaw> laws{markerLaw(third, std::vector<double>{0.0, 1.0, 3.0}),
                                    markerLaw(third, std::vector<double>{0.0, 0.1, 0.7}),
                                    markerLaw(third, std::vector<double>{0.0, 0.013, 0.051})};
  EXPECT_FALSE(exactDistribution(laws, 26).has_value());
  const auto d = exactDistribution(laws, 27);
  ASSERT_TRUE(d.has_value());
  EXPECT_EQ(d->values.size(), 27u);
}

TEST(ExactDistribution, OneAttainableValue) {
  const std::vector<MarkerLaw> laws{constantLaw(-1.25), constantLaw(0.5)};
  const auto d = exactDistribution(laws);
  ASSERT_TRUE(d.has_value());
  EXPECT_EQ(d->values, std::vector<double>{-0.75});
  EXPECT_EQ(exactLowerTail(*d, -0.75).lower, 1.0);
  EXPECT_EQ(exactLowerTail(*d, -0.76).lower, 0.0);
  EXPECT_EQ(exactQuantile(*d, 0.05), -0.75);
  // No marker at all: the sum is 0.
  const auto none = exactDistribution(std::vector<MarkerLaw>{});
  ASSERT_TRUE(none.has_value());
  EXPECT_EQ(none->values, std::vector<double>{0.0});
}

// ln P(X >= k) for X ~ Binomial(n, p), summed in long double from the top
// term down (the terms fall fast beyond the mean).
long double logBinomialUpper(int n, long double p, int k) {
  long double total = -std::numeric_limits<long double>::infinity();
  for (int x = n; x >= k; --x) {
    const long double term =
        std::lgamma(static_cast<long double>(n + 1)) - std::lgamma(static_cast<long double>(x + 1)) -
        std::lgamma(static_cast<long double>(n - x + 1)) + x * std::log(p) + (n - x) * std::log1p(-p);
    const long double hi = std::max(total, term);
    total = hi + std::log(std::exp(total - hi) + std::exp(term - hi));
  }
  return total;
}

TEST(ExactDistribution, DeepTailsOfALatticeSumKeepTheirRelativeAccuracy) {
  // 400 markers whose term is -1 once in a thousand draws and 0 otherwise: the
  // sum is minus a binomial count, and P(S <= -k) its upper tail, down to
  // 1e-1200, far below the smallest double.
  constexpr int kMarkers = 400;
  const double probabilities[] = {1e-3, 1.0 - 1e-3};
  const double terms[] = {-1.0, 0.0};
  const std::vector<MarkerLaw> laws(kMarkers, markerLaw(probabilities, terms));
  const auto d = exactDistribution(laws);
  ASSERT_TRUE(d.has_value());
  EXPECT_EQ(d->values.size(), static_cast<std::size_t>(kMarkers + 1));
  const long double p = static_cast<long double>(laws[0].outcomes[0].probability);
  for (int k : {1, 5, 50, 100, 200, 400}) {
    const TailProbability tail = exactLowerTail(*d, -k);
    const double expected = static_cast<double>(logBinomialUpper(kMarkers, p, k));
    EXPECT_TRUE(std::isfinite(tail.logLower)) << k;
    EXPECT_NEAR(tail.logLower, expected, 1e-12 * std::abs(expected)) << k;
    std::cout << "  P(S <= " << -k << ") = exp(" << tail.logLower << ")\n";
  }
}

}  // namespace
}  // namespace ostrel
