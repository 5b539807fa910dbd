// The entry point: which method answers, and the analytic counterparts of a
// test's Alpha, critical value and power on cases written out by hand.
#include "analytic/tail_distribution.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "analytic/law_fixtures.h"

namespace ostrel {
namespace {

// One marker; under the null the term is -2, 0 or 1 with 0.1, 0.3, 0.6, under
// the alternative with 0.5, 0.3, 0.2.
struct HandCase {
  double observed;
  std::int32_t alphaDivisor;
  double alpha;     // P0(S <= observed)
  double critical;  // smallest sum with P0(S <= c) >= 1 / alphaDivisor
  double power;     // P1(S <= critical)
};

class AnalyticTestByHand : public ::testing::TestWithParam<HandCase> {};

TEST_P(AnalyticTestByHand, AlphaCriticalValueAndPower) {
  const HandCase c = GetParam();
  const std::vector<double> terms{-2.0, 0.0, 1.0};
  const std::vector<MarkerLaw> null{markerLaw(std::vector<double>{0.1, 0.3, 0.6}, terms)};
  const std::vector<MarkerLaw> alternative{markerLaw(std::vector<double>{0.5, 0.3, 0.2}, terms)};
  const AnalyticTest test = analyticTest(null, alternative, c.observed, c.alphaDivisor);
  EXPECT_DOUBLE_EQ(test.alpha.lower, c.alpha);
  EXPECT_EQ(test.critical.value, c.critical);
  EXPECT_DOUBLE_EQ(test.power.lower, c.power);
  EXPECT_EQ(test.alpha.method, TailMethod::kExact);
  EXPECT_EQ(test.critical.method, TailMethod::kExact);
  EXPECT_EQ(test.power.method, TailMethod::kExact);
}

INSTANTIATE_TEST_SUITE_P(OneMarker, AnalyticTestByHand,
                         ::testing::Values(HandCase{0.0, 20, 0.4, -2.0, 0.5},   // level 0.05: F(-2) = 0.1 suffices
                                           HandCase{-2.0, 10, 0.1, -2.0, 0.5},  // level 0.1 reached at -2 exactly
                                           HandCase{-0.5, 5, 0.1, 0.0, 0.8},    // level 0.2 needs 0
                                           HandCase{1.0, 1, 1.0, 1.0, 1.0},     // level 1: the largest sum
                                           HandCase{-3.0, 2, 0.0, 1.0, 1.0}));  // level 0.5 needs 1

TEST(TailDistribution, SaysWhichMethodAnswered) {
  const auto markers = test::randomMarkers(51, 30, 6);
  const auto laws = test::nullLaws(markers);
  // 30 markers of up to 21 genotypes: far beyond the exact bound.
  const TailDistribution large = tailDistribution(laws);
  EXPECT_EQ(distributionMethod(large), TailMethod::kSaddlepoint);
  EXPECT_EQ(lowerTail(large, large.saddlepoint.mean - 1.0).method, TailMethod::kSaddlepoint);
  EXPECT_EQ(quantile(large, 0.05).method, TailMethod::kSaddlepoint);
  // Beyond the support the answer is exact whatever the distribution.
  EXPECT_EQ(lowerTail(large, large.saddlepoint.minSum - 1.0).method, TailMethod::kExact);
  EXPECT_EQ(lowerTail(large, large.saddlepoint.minSum - 1.0).lower, 0.0);
  EXPECT_EQ(lowerTail(large, large.saddlepoint.maxSum).lower, 1.0);

  const std::vector<MarkerLaw> few(laws.begin(), laws.begin() + 3);
  const TailDistribution small = tailDistribution(few);
  EXPECT_EQ(distributionMethod(small), TailMethod::kExact);
  EXPECT_EQ(lowerTail(small, 0.0).method, TailMethod::kExact);
  EXPECT_STREQ(tailMethodName(TailMethod::kExact), "exact");
  EXPECT_STREQ(tailMethodName(TailMethod::kSaddlepoint), "saddlepoint");
}

// `markers` markers of `outcomes` equally likely outcomes with random terms:
// outcomes^markers attainable sums.
std::vector<MarkerLaw> equalWeightLaws(int markers, std::size_t outcomes) {
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> term(-3.0, 0.0);
  std::vector<MarkerLaw> laws;
  for (int m = 0; m < markers; ++m) {
    std::vector<double> terms;
    for (std::size_t o = 0; o < outcomes; ++o) terms.push_back(term(rng));
    laws.push_back(markerLaw(std::vector<double>(outcomes, 1.0), terms));
  }
  return laws;
}

TEST(TailDistribution, ExactUpToTheProductBoundThenSaddlepoint) {
  // 2^21 sums at most: enumerated, whatever merges; one more marker: not tried.
  EXPECT_EQ(exactSupportLimit(equalWeightLaws(21, 2)), kExactProductLimit);
  EXPECT_EQ(exactSupportLimit(equalWeightLaws(22, 2)), 0U);
  EXPECT_EQ(exactSupportLimit(equalWeightLaws(3, 2)), 8U);
  // Markers with one outcome multiply by 1; none at all leaves the single sum 0.
  std::vector<MarkerLaw> constant(40, constantLaw(0.5));
  EXPECT_EQ(exactSupportLimit(constant), 1U);
  EXPECT_EQ(exactSupportLimit(std::vector<MarkerLaw>{}), 1U);
  // 14,000 markers of 3 outcomes: a product far past any integer, refused without overflow.
  EXPECT_EQ(exactSupportLimit(equalWeightLaws(14000, 3)), 0U);
  // The product bound is met by an enumeration that cannot fail.
  const auto laws = equalWeightLaws(12, 3);  // 3^12 = 531,441 sums, past the default support bound
  const TailDistribution distribution = tailDistribution(laws);
  ASSERT_EQ(distributionMethod(distribution), TailMethod::kExact);
  EXPECT_GT(distribution.exact->values.size(), kExactSupportLimit);
}

TEST(TailDistribution, ConstantTermsGiveOneExactValue) {
  // Markers where both populations agree on every genotype add only zeros.
  const std::vector<MarkerLaw> laws(50, constantLaw(0.0));
  const AnalyticTest test = analyticTest(laws, laws, 0.0, 20);
  EXPECT_EQ(test.alpha.lower, 1.0);
  EXPECT_EQ(test.critical.value, 0.0);
  EXPECT_EQ(test.power.lower, 1.0);
  EXPECT_EQ(analyticTest(laws, laws, -1e-300, 20).alpha.lower, 0.0);
}

}  // namespace
}  // namespace ostrel
