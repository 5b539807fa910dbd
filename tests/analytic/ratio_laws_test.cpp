// The laws of the engine's tests: written out by hand on a one-marker fixture,
// and the analytic tails against the simulation of the same tests.
#include "analytic/ratio_laws.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/analysis_fixture.h"
#include "analysis/individual_tests.h"
#include "analysis/pairwise_power.h"
#include "analysis/power_matrix.h"
#include "analytic/tail_distribution.h"
#include "model/genotype_model.h"
#include "model/log_ratio.h"

namespace ostrel {
namespace {

// Population A has allele counts (3, 1) over two fish, B (1, 3).
constexpr const char* kOneMarker =
    "A1 A M 120 120\n"
    "A2 A M 120 124\n"
    "B1 B M 124 124\n"
    "B2 B M 124 120\n";

struct Outcome {
  double term;
  double probability;
};

void expectLaw(const MarkerLaw& law, const std::vector<Outcome>& expected) {
  ASSERT_EQ(law.outcomes.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(law.outcomes[i].term, expected[i].term) << i;
    EXPECT_DOUBLE_EQ(law.outcomes[i].probability, expected[i].probability) << i;
  }
}

TEST(TestLaws, PureRatioOfAPairByHand) {
  const auto f = analysis_test::loadFixture(kOneMarker);
  // Pure probabilities, denominator 5 x 6: A 0.525, 0.35, 0.125; B the reverse.
  // The heterozygote's term is 0; the homozygotes' are -+ ln 4.2.
  const double up = logRatio(0.525, 0.125);
  const double down = logRatio(0.125, 0.525);
  const TestLaws laws = pairTestLaws(f.data, f.counts, 0, 1, 0, RatioKind::kPure);
  EXPECT_EQ(laws.markers, std::vector<std::int32_t>{0});
  expectLaw(laws.null[0], {{down, 0.125}, {0.0, 0.35}, {up, 0.525}});
  expectLaw(laws.alternative[0], {{down, 0.525}, {0.0, 0.35}, {up, 0.125}});
}

TEST(TestLaws, MixtureRatioOfAClassByHand) {
  const auto f = analysis_test::loadFixture(kOneMarker);
  // The hybrid of A and B, denominator 5 x 5: (0,0) 3.5 x 1.5, (0,1) 3.5^2 + 1.5^2,
  // (1,1) 1.5 x 3.5, so 0.21, 0.58, 0.21. Class 1 is the hybrid itself, class 2
  // halfway between A and the hybrid.
  // The mixture is formed as (hybrid - pure) x weight + pure, which at weight 1
  // need not give the hybrid's own last bit.
  const double h00 = (0.21 - 0.525) * 1.0 + 0.525;
  const double h01 = (0.58 - 0.35) * 1.0 + 0.35;
  const double h11 = (0.21 - 0.125) * 1.0 + 0.125;
  const TestLaws one = pairTestLaws(f.data, f.counts, 0, 1, 1, RatioKind::kMixture);
  // Terms in ascending order: (1,1), (0,1), (0,0).
  expectLaw(one.null[0], {{logRatio(0.125, h11), 0.125}, {logRatio(0.35, h01), 0.35}, {logRatio(0.525, h00), 0.525}});
  expectLaw(one.alternative[0], {{logRatio(0.125, h11), h11}, {logRatio(0.35, h01), h01}, {logRatio(0.525, h00), h00}});
  const TestLaws two = pairTestLaws(f.data, f.counts, 0, 1, 2, RatioKind::kMixture);
  const double m00 = (0.21 - 0.525) * 0.5 + 0.525;
  const double m01 = (0.58 - 0.35) * 0.5 + 0.35;
  const double m11 = (0.21 - 0.125) * 0.5 + 0.125;
  expectLaw(two.alternative[0], {{logRatio(0.125, m11), m11}, {logRatio(0.35, m01), m01}, {logRatio(0.525, m00), m00}});
}

TEST(TestLaws, IndividualTestUsesTheMarkersTheIndividualIsTypedAt) {
  // C2 is not typed at N: its test sums M only; the observed ratio follows the
  // order of the alleles on its line.
  const auto f = analysis_test::loadFixture("C1 C M 120 124\nC1 C N 7 8\nC2 C M 124 120\nD1 D M 124 124\nD1 D N 8 8\n");
  const TestLaws laws = individualTestLaws(f.data, f.counts, 1, 0, 1, 0);
  EXPECT_EQ(laws.markers, std::vector<std::int32_t>{0});
  const TestLaws both = individualTestLaws(f.data, f.counts, 0, 0, 1, 1);
  EXPECT_EQ(both.markers, (std::vector<std::int32_t>{0, 1}));
  const std::int32_t countsC[] = {2, 2};
  const std::int32_t countsD[] = {0, 2};
  const double expected = logRatio(genotypeProbPure({1, 0}, countsC, 2, 2), genotypeProbPure({1, 0}, countsD, 1, 2));
  EXPECT_EQ(individualObservedRatio(f.data, f.counts, 1, 0, 1, 0), expected);
}

std::string sampleData() {
  std::ifstream in(std::string(OSTREL_TEST_DIR) + "/../examples/sample.txt");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The parts built straight from the model in double precision are those of the exact laws
// to within a few roundings, for pure and mixture ratios under either guard.
TEST(TestLaws, ApproximatePartsAreThoseOfTheExactLaws) {
  const auto f = analysis_test::loadFixture(sampleData(), 3);
  std::vector<std::int32_t> all(static_cast<std::size_t>(f.data.nMarkers));
  for (std::int32_t m = 0; m < f.data.nMarkers; ++m) all[static_cast<std::size_t>(m)] = m;
  const auto close = [](double a, double b, double scale) { return std::abs(a - b) <= 1e-13 * (scale + std::abs(b)); };
  for (const LawGuard guard : {LawGuard::kDivisorPositive, LawGuard::kFirstPositive}) {
    for (std::int32_t k = 0; k < 3; ++k) {
      const RatioKind kind = k >= 1 ? RatioKind::kMixture : RatioKind::kPure;
      const TestLaws laws = testLaws(f.data, f.counts, 0, 1, k, kind, guard, all);
      const TestParts approximate = approximateTestParts(f.data, f.counts, 0, 1, k, kind, guard, all);
      for (const bool alternative : {false, true}) {
        SCOPED_TRACE(::testing::Message() << "class " << k << (alternative ? ", alternative" : ", null"));
        const SaddlepointParts exact = saddlepointParts(alternative ? laws.alternative : laws.null);
        const SaddlepointParts& got = alternative ? approximate.alternative : approximate.null;
        ASSERT_EQ(got.markers.size(), exact.markers.size());
        for (std::size_t i = 0; i < exact.markers.size(); ++i) {
          const SaddlepointParts::Marker& a = got.markers[i];
          const SaddlepointParts::Marker& b = exact.markers[i];
          ASSERT_EQ(a.outcomes.to - a.outcomes.from, b.outcomes.to - b.outcomes.from) << "marker " << i;
          EXPECT_TRUE(close(a.lowest, b.lowest, b.magnitude)) << "marker " << i;
          EXPECT_TRUE(close(a.highest, b.highest, b.magnitude)) << "marker " << i;
          EXPECT_TRUE(close(a.mean, b.mean, b.magnitude)) << "marker " << i;
          for (std::uint32_t j = 0; j < a.outcomes.to - a.outcomes.from; ++j) {
            EXPECT_TRUE(close(got.outcomes->centred[a.outcomes.from + j], exact.outcomes->centred[b.outcomes.from + j],
                              b.magnitude));
            EXPECT_TRUE(close(got.outcomes->probability[a.outcomes.from + j],
                              exact.outcomes->probability[b.outcomes.from + j], 0.0));
          }
        }
      }
    }
  }
}

// A simulated tail fraction of R draws lies within 5 binomial standard
// deviations of its probability (and one draw of granularity).
double allowedGap(double p, std::int32_t replications) {
  const double r = static_cast<double>(replications);
  return 5.0 * std::sqrt(p * (1.0 - p) / r) + 1.0 / r;
}

constexpr std::int32_t kReplications = 10000;

TEST(TestLaws, IndividualRowsAgreeWithTheirSimulation) {
  auto f = analysis_test::loadFixture(sampleData(), 2, kReplications);
  analysis_test::Captured out;
  UniformRandom rng;
  IndividualResults rows;
  ASSERT_FALSE(
      individualAncestryTests(f.answers, f.tuning, out.writer(f.data), f.data, f.counts, rng, &rows).has_value());
  ASSERT_FALSE(rows.empty());
  for (const IndividualResult& result : rows) {
    const IndividualTest& t = result.test;
    const IndividualRow& row = result.row;
    const TestLaws laws = individualTestLaws(f.data, f.counts, t.individual, t.sample, t.source, t.generationClass);
    EXPECT_EQ(static_cast<std::int32_t>(laws.markers.size()), row.markers);
    // The observed ratio to the last bit.
    const double observed =
        individualObservedRatio(f.data, f.counts, t.individual, t.sample, t.source, t.generationClass);
    ASSERT_EQ(observed, row.observedRatio);
    const AnalyticTest analytic = analyticTest(laws.null, laws.alternative, observed, f.answers.levelDivisor);
    EXPECT_EQ(analytic.alpha.method, TailMethod::kExact);
    EXPECT_NEAR(row.tailFraction, analytic.alpha.lower, allowedGap(analytic.alpha.lower, kReplications))
        << "individual " << t.individual << " source " << t.source << " class " << t.generationClass;
    EXPECT_NEAR(row.power, analytic.power.lower, allowedGap(analytic.power.lower, kReplications))
        << "individual " << t.individual << " source " << t.source << " class " << t.generationClass;
  }
}

// The simulated critical value is the (R / alphaDivisor)-th smallest of R null
// sums: an attainable sum whose exact tail lies within sampling error of the
// level, from above, and the tail below it from below. The simulated power is
// the fraction of alternative sums at or below it: P1(S <= critical) within
// sampling error. The analytic critical value and power are those at the exact
// quantile; with four markers they differ from the simulated ones by a step.
TEST(TestLaws, PairPowersAndCriticalValuesAgreeWithTheirSimulation) {
  auto f = analysis_test::loadFixture(sampleData(), 3, kReplications);
  analysis_test::Captured out;
  UniformRandom rng;
  ASSERT_FALSE(
      pairwisePowerAnalysis(f.answers, f.tuning, out.writer(f.data), f.data, f.counts, f.power, rng).has_value());
  const double level = 1.0 / static_cast<double>(f.answers.levelDivisor);
  for (std::int32_t i = 0; i < f.data.nPopulations; ++i) {
    for (std::int32_t j = 0; j < f.data.nPopulations; ++j) {
      if (i == j) continue;
      for (std::int32_t k = 0; k < 3; ++k) {
        const TestLaws laws = pairTestLaws(f.data, f.counts, i, j, k, k >= 1 ? RatioKind::kMixture : RatioKind::kPure);
        const TailDistribution null = tailDistribution(laws.null);
        const TailDistribution alternative = tailDistribution(laws.alternative);
        ASSERT_EQ(distributionMethod(null), TailMethod::kExact);
        const double simulated = criticalAt(f.power, i, j, k);
        const auto& sums = null.exact->values;
        ASSERT_TRUE(std::binary_search(sums.begin(), sums.end(), simulated)) << i << " " << j << " " << k;
        const double atOrBelow = lowerTail(null, simulated).lower;
        const double below = lowerTail(null, std::nextafter(simulated, -INFINITY)).lower;
        EXPECT_GE(atOrBelow, level - allowedGap(level, kReplications)) << i << " " << j << " " << k;
        EXPECT_LE(below, level + allowedGap(level, kReplications)) << i << " " << j << " " << k;
        const double power = lowerTail(alternative, simulated).lower;
        EXPECT_NEAR(powerAt(f.power, i, j, k), power, allowedGap(power, kReplications)) << i << " " << j << " " << k;
        const AnalyticTest analytic = analyticTest(laws.null, laws.alternative, 0.0, f.answers.levelDivisor);
        EXPECT_GE(lowerTail(null, analytic.critical.value).lower, level);
      }
    }
  }
}

// Three populations of eight members typed at twenty markers of six alleles,
// with allele frequencies close to each other: tests with 21 genotypes at each
// of 20 markers, far beyond exact enumeration.
std::string manyMarkerData() {
  std::mt19937_64 rng(2024);
  std::ostringstream text;
  // Frequencies shared by the three populations, each shifted a little, so
  // that the tests have powers well below 1.
  std::vector<std::vector<double>> shared(20);
  for (auto& weights : shared) {
    for (int a = 0; a < 6; ++a) weights.push_back(std::gamma_distribution<double>(0.8, 1.0)(rng));
  }
  for (int p = 0; p < 3; ++p) {
    std::vector<std::discrete_distribution<int>> alleles;
    for (const auto& base : shared) {
      std::vector<double> weights;
      for (double w : base) weights.push_back(w + 0.15 * std::gamma_distribution<double>(0.8, 1.0)(rng));
      alleles.emplace_back(weights.begin(), weights.end());
    }
    for (int i = 0; i < 8; ++i) {
      for (int m = 0; m < 20; ++m) {
        auto& allele = alleles[static_cast<std::size_t>(m)];
        const int first = 100 + allele(rng);
        const int second = 100 + allele(rng);
        text << 'I' << p << '_' << i << " P" << p << " M" << m << ' ' << first << ' ' << second << '\n';
      }
    }
  }
  return text.str();
}

// The saddlepoint's error (a few per cent of the tail at most, see its own
// tests) on top of the sampling error of the simulation.
constexpr double kSaddlepointShare = 0.05;
constexpr std::int32_t kManyMarkerReplications = 5000;

TEST(TestLaws, SaddlepointTailsOfManyMarkerRowsAgreeWithTheirSimulation) {
  auto f = analysis_test::loadFixture(manyMarkerData(), 2, kManyMarkerReplications);
  analysis_test::Captured out;
  UniformRandom rng;
  IndividualResults rows;
  ASSERT_FALSE(
      individualAncestryTests(f.answers, f.tuning, out.writer(f.data), f.data, f.counts, rng, &rows).has_value());
  double worstAlpha = 0.0;
  double worstPower = 0.0;
  for (const IndividualResult& result : rows) {
    const IndividualTest& t = result.test;
    const TestLaws laws = individualTestLaws(f.data, f.counts, t.individual, t.sample, t.source, t.generationClass);
    const AnalyticTest analytic =
        analyticTest(laws.null, laws.alternative, result.row.observedRatio, f.answers.levelDivisor);
    EXPECT_EQ(analytic.power.method, TailMethod::kSaddlepoint);
    const double p = analytic.alpha.lower;
    const double alphaGap = std::abs(result.row.tailFraction - p);
    EXPECT_LE(alphaGap, allowedGap(p, kManyMarkerReplications) + kSaddlepointShare * p)
        << "individual " << t.individual << " source " << t.source << " class " << t.generationClass;
    // The simulated power is read at a simulated critical value, whose own
    // sampling error shifts it; allowed for by twice the binomial band.
    const double power = analytic.power.lower;
    const double powerGap = std::abs(result.row.power - power);
    EXPECT_LE(powerGap, 2.0 * allowedGap(power, kManyMarkerReplications) + kSaddlepointShare * power)
        << "individual " << t.individual << " source " << t.source << " class " << t.generationClass;
    worstAlpha = std::max(worstAlpha, alphaGap / allowedGap(p, kManyMarkerReplications));
    worstPower = std::max(worstPower, powerGap / allowedGap(power, kManyMarkerReplications));
  }
  std::cout << "  " << rows.size() << " rows; largest gap in units of the binomial band: alpha " << worstAlpha
            << ", power " << worstPower << "\n";
}

}  // namespace
}  // namespace ostrel
