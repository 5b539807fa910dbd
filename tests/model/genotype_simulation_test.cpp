// Drawing one genotype by inverting the cumulative distribution over the
// genotypes (0,0), (0,1), ..., (k-1,k-1) with exactly one random number.
#include "model/genotype_simulation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "model/genotype_model.h"
#include "run/draw_failure_messages.h"

namespace ostrel {
namespace {

// Takes the generator by value, so the caller's own state stays put and the returned copy is the
// one that has moved on. That lets a test work out where a generator must stand after a known
// number of calls.
UniformRandom advancedBy(UniformRandom state, int calls) {
  for (int call = 0; call < calls; ++call) uniformRandom(state);
  return state;
}

// Equal state in all three fields means both generators stand at the same point of the stream.
// After a run of draws this shows that neither side took a number more or less than the other,
// which equal genotypes alone would not prove.
void expectSameState(const UniformRandom& actual, const UniformRandom& expected) {
  EXPECT_EQ(actual.seed, expected.seed);
  EXPECT_EQ(actual.iy, expected.iy);
  EXPECT_EQ(actual.iv, expected.iv);
}

// One number from the generator and the genotype it gives; a failure fails the test.
Genotype simulatePure(const std::int32_t* counts, std::int32_t k, std::int32_t n, UniformRandom& rng) {
  Genotype g;
  DrawFailure failure;
  // EXPECT_TRUE records a failure but does not stop, so the caller still receives g and the test
  // goes on. uniformRandom is called exactly once per genotype here; the state comparisons in the
  // tests below count on that.
  EXPECT_TRUE(findPure(uniformRandom(rng), counts, k, n, g, failure));
  return g;
}

// The individual counts follow the class, A's before B's, and each must go with its own
// population's allele counts, since they set the denominators of the probabilities.
Genotype simulateMixture(const std::int32_t* countsA, const std::int32_t* countsB, std::int32_t k,
                         std::int32_t generationClass, std::int32_t nA, std::int32_t nB, UniformRandom& rng) {
  Genotype g;
  DrawFailure failure;
  EXPECT_TRUE(findMixture(uniformRandom(rng), countsA, countsB, k, generationClass, nA, nB, g, failure));
  return g;
}

std::string text(Genotype g) {
  // 32 bytes are enough: two ints of at most 11 characters each, two brackets, a comma and the
  // terminating zero make 26.
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "(%d,%d)", g.a, g.b);
  return buffer;
}

TEST(GenotypeSimulation, SingleAlleleAlwaysGivesHomozygoteAndStillTakesOneNumber) {
  const std::int32_t counts[] = {6};
  UniformRandom rng;
  UniformRandom expected;
  for (int call = 0; call < 50; ++call) {
    EXPECT_EQ(simulatePure(counts, 1, 3, rng), (Genotype{0, 0}));
    EXPECT_EQ(simulateMixture(counts, counts, 1, 2, 3, 3, rng), (Genotype{0, 0}));
    // Each pass draws twice, once pure and once as a mixture, so the expected state moves by two
    // numbers. With one allele the outcome is certain, yet the number must still be consumed, or
    // later draws would shift along the stream.
    expected = advancedBy(expected, 2);
    expectSameState(rng, expected);
  }
}

struct BoundaryRow {
  double randomNum;
  std::int32_t generationClass;  // below 1: the pure probabilities of A
  Genotype expected;
};

void PrintTo(const BoundaryRow& row, std::ostream* out) {
  *out << "u=" << row.randomNum << " class=" << row.generationClass << " -> (" << row.expected.a << ","
       << row.expected.b << ")";
}

class GenotypeSimulationBoundary : public ::testing::TestWithParam<BoundaryRow> {};

// A = counts (3, 1) of two individuals: 0.525, 0.35, 0.125 for (0,0), (0,1), (1,1).
// B = counts (1, 3): the hybrid gives 0.21, 0.58, 0.21, class 2 halfway 0.3675, 0.465, 0.1675.
TEST_P(GenotypeSimulationBoundary, NumberOnABoundaryBelongsToTheLaterGenotype) {
  const BoundaryRow& row = GetParam();
  const std::int32_t countsA[] = {3, 1};
  const std::int32_t countsB[] = {1, 3};
  Genotype drawn;
  DrawFailure failure;
  ASSERT_TRUE(findMixture(row.randomNum, countsA, countsB, 2, row.generationClass, 2, 2, drawn, failure));
  EXPECT_EQ(text(drawn), text(row.expected)) << "randomNum " << row.randomNum;
  // Below class 1 the mixture draw must fall back to A's pure probabilities, so the same number is
  // given to findPure as well and has to land on the same genotype.
  if (row.generationClass < 1) {
    ASSERT_TRUE(findPure(row.randomNum, countsA, 2, 2, drawn, failure));
    EXPECT_EQ(text(drawn), text(row.expected));
  }
}

// For the pure rows the running sums are 0.525 and 0.875: 0.525 itself already gives (0,1), while
// the double just below it still gives (0,0). The hybrid's second sum, 0.79, and the class 2 sums,
// 0.3675 and 0.8325, are bracketed by numbers slightly to either side, so rounding in those sums
// cannot decide the result.
INSTANTIATE_TEST_SUITE_P(Intervals, GenotypeSimulationBoundary,
                         ::testing::Values(BoundaryRow{0.0, 0, {0, 0}}, BoundaryRow{0.5, 0, {0, 0}},
                                           BoundaryRow{std::nextafter(0.525, 0.0), 0, {0, 0}},
                                           BoundaryRow{0.525, 0, {0, 1}},
                                           BoundaryRow{std::nextafter(0.875, 0.0), 0, {0, 1}},
                                           BoundaryRow{0.875, 0, {1, 1}}, BoundaryRow{0.9, 0, {1, 1}},
                                           BoundaryRow{kUniformRandomMax, 0, {1, 1}}, BoundaryRow{0.5, -1, {0, 0}},
                                           BoundaryRow{0.525, -1, {0, 1}}, BoundaryRow{0.9, -1, {1, 1}},
                                           // First-generation hybrid.
                                           BoundaryRow{0.2, 1, {0, 0}}, BoundaryRow{0.21, 1, {0, 1}},
                                           BoundaryRow{0.789, 1, {0, 1}}, BoundaryRow{0.791, 1, {1, 1}},
                                           // Class 2: halfway between A and the hybrid.
                                           BoundaryRow{0.367, 2, {0, 0}}, BoundaryRow{0.368, 2, {0, 1}},
                                           BoundaryRow{0.832, 2, {0, 1}}, BoundaryRow{0.833, 2, {1, 1}}));

TEST(GenotypeSimulation, MixtureBelowClassOneDrawsExactlyLikeThePurePopulation) {
  // B differs strongly from A, so any use of B would show.
  const std::vector<std::pair<std::vector<std::int32_t>, std::int32_t>> populationsA = {
      {{3, 1}, 2}, {{5, 0, 2, 1}, 4}, {{0, 0, 0, 0, 0, 10}, 5}};
  for (const auto& [countsA, nA] : populationsA) {
    const auto k = static_cast<std::int32_t>(countsA.size());
    std::vector<std::int32_t> countsB(countsA.size(), 0);
    // All 40 copies of B's 20 individuals are allele 0, whereas the third A has only its last
    // allele.
    countsB[0] = 40;
    for (const std::int32_t generationClass : {0, -1}) {
      // Both generators start from the same default state, so call by call the two draws receive
      // the same number.
      UniformRandom pureRng;
      UniformRandom mixtureRng;
      for (int call = 0; call < 2000; ++call) {
        const Genotype pure = simulatePure(countsA.data(), k, nA, pureRng);
        const Genotype mixture =
            simulateMixture(countsA.data(), countsB.data(), k, generationClass, nA, 20, mixtureRng);
        ASSERT_EQ(text(mixture), text(pure)) << "k=" << k << " class " << generationClass << " call " << call;
      }
      expectSameState(mixtureRng, pureRng);
    }
  }
}

// 100,000 draws: every genotype's count lies within five standard deviations
// of its expectation, and the smaller allele index comes first.
void expectFrequencies(std::int32_t k, const std::function<Genotype(UniformRandom&)>& draw,
                       const std::function<double(Genotype)>& probability) {
  constexpr int kDraws = 100000;
  std::map<std::pair<std::int32_t, std::int32_t>, int> seen;
  UniformRandom rng;
  for (int d = 0; d < kDraws; ++d) {
    const Genotype g = draw(rng);
    ASSERT_LE(g.a, g.b);
    ASSERT_LT(g.b, k);
    ++seen[{g.a, g.b}];
  }
  // One number per draw: after 100,000 draws the generator must stand exactly 100,000 calls past
  // its start.
  expectSameState(rng, advancedBy(UniformRandom{}, kDraws));
  for (std::int32_t a = 0; a < k; ++a) {
    for (std::int32_t b = a; b < k; ++b) {
      const double p = probability(Genotype{a, b});
      const double mean = kDraws * p;
      const double sigma = std::sqrt(kDraws * p * (1.0 - p));
      // operator[] gives 0 for a genotype that never came up, so a missing genotype is compared
      // with its expectation too.
      const int count = seen[std::make_pair(a, b)];
      // For example, pure (1,1) with counts (5, 0, 2, 1) has p = 0.25 x 1.25 / 90 = 0.00347: mean
      // 347, sigma 18.6, so counts within about 93 of the mean pass. The generator's fixed start
      // makes the outcome the same on every run.
      EXPECT_NEAR(count, mean, 5.0 * sigma) << "(" << a << "," << b << ") p=" << p;
    }
  }
}

TEST(GenotypeSimulation, PureDrawsFollowThePopulationProbabilities) {
  const std::int32_t counts[] = {5, 0, 2, 1};
  expectFrequencies(
      4, [&](UniformRandom& rng) { return simulatePure(counts, 4, 4, rng); },
      [&](Genotype g) { return genotypeProbPure(g, counts, 4, 4); });
}

TEST(GenotypeSimulation, MixtureDrawsFollowTheMixtureProbabilities) {
  const std::int32_t countsA[] = {5, 0, 2, 1};
  const std::int32_t countsB[] = {0, 3, 1, 4};
  // Class 1 has weight 1 and is the hybrid itself; class 2 has weight 0.5 and lies halfway to A.
  for (const std::int32_t generationClass : {1, 2}) {
    SCOPED_TRACE(::testing::Message() << "class " << generationClass);
    expectFrequencies(
        4, [&](UniformRandom& rng) { return simulateMixture(countsA, countsB, 4, generationClass, 4, 4, rng); },
        [&](Genotype g) {
          const double pure = genotypeProbPure(g, countsA, 4, 4);
          return (genotypeProbHybrid(g, countsA, countsB, 4, 4, 4) - pure) * mixWeight(generationClass) + pure;
        });
  }
}

// The failure as the run driver prints it.
std::string messagesOf(const DrawFailure& failure) {
  std::FILE* console = std::tmpfile();
  writeDrawFailureMessages(console, failure);
  // A stream opened for update must be repositioned between writing and reading; this also returns
  // to the first character.
  std::rewind(console);
  std::string text;
  // c stays an int so that EOF remains distinct from every character value.
  for (int c = std::fgetc(console); c != EOF; c = std::fgetc(console)) text.push_back(static_cast<char>(c));
  std::fclose(console);
  return text;
}

// Counts (0, 1) for ten individuals add up to far less than 20 allele copies:
// the probabilities sum to 6/462 = 0.012987, below the first number 0.0401.
// The draw takes its number, finds nothing and says what it examined last.
TEST(GenotypeSimulationFailure, InconsistentCountsInPureDrawReportBothLines) {
  // The prior makes the weights 0.5 and 1.5, and the denominator is 21 x 22 = 462. The terms are
  // 0.75, 1.5 and 3.75, so the sum is 2.25/462 = 0.004870 before the last genotype (1,1) and 6/462
  // = 0.012987 after it: the cum1 and cum2 of the message.
  const std::int32_t counts[] = {0, 1};
  UniformRandom rng;
  Genotype g;
  DrawFailure failure;
  EXPECT_FALSE(findPure(uniformRandom(rng), counts, 2, 10, g, failure));
  EXPECT_EQ(messagesOf(failure),
            "\n freq[1] = 1, freq[1] = 1, cum1 =   0.004870, cum2 =   0.012987, randomNum = 0.0401 nalleles = 2 \n"
            "\n\n NO GENOTYPE FOUND!!! randomNum = 0.0401 \n\n");
}

TEST(GenotypeSimulationFailure, InconsistentCountsInMixtureDrawReportTheSecondLineOnly) {
  const std::int32_t counts[] = {0, 1};
  UniformRandom rng;
  uniformRandom(rng);  // the second number, 0.7939
  Genotype g;
  DrawFailure failure;
  // Class 1 uses the hybrid, whose probabilities here sum to 2 x 2 / (21 x 21) = 0.00907, so the
  // number lies past the total.
  EXPECT_FALSE(findMixture(uniformRandom(rng), counts, counts, 2, 1, 10, 10, g, failure));
  EXPECT_EQ(messagesOf(failure), "\n\n NO GENOTYPE FOUND!!! randomNum = 0.7939 \n\n");
}

}  // namespace
}  // namespace ostrel
