// Genotype probabilities of one population, a first-generation hybrid and a
// mixture class, from allele counts with a prior weight of 1/k per allele.
#include "model/genotype_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <random>
#include <vector>

namespace ostrel {
namespace {

struct PureRow {
  std::vector<std::int32_t> counts;
  std::int32_t n;
  Genotype genotype;
  double expected;
};

void PrintTo(const PureRow& row, std::ostream* out) {
  *out << "n=" << row.n << " (" << row.genotype.a << "," << row.genotype.b << ") expected=" << row.expected;
}

class GenotypeModelPure : public ::testing::TestWithParam<PureRow> {};

// Every value here is exact or the double nearest the decimal, so the
// comparison is bit for bit.
TEST_P(GenotypeModelPure, MatchesTheWorkedExamples) {
  const PureRow& row = GetParam();
  const auto k = static_cast<std::int32_t>(row.counts.size());
  EXPECT_EQ(genotypeProbPure(row.genotype, row.counts.data(), row.n, k), row.expected);
}

INSTANTIATE_TEST_SUITE_P(Examples, GenotypeModelPure,
                         ::testing::Values(
                             // No typed individual, two alleles: weight 0.5 each, denominator 1 x 2.
                             PureRow{{0, 0}, 0, {0, 0}, 0.375}, PureRow{{0, 0}, 0, {0, 1}, 0.25},
                             PureRow{{0, 0}, 0, {1, 1}, 0.375},
                             // Counts (3, 1) of two individuals: denominator 5 x 6 = 30.
                             PureRow{{3, 1}, 2, {0, 0}, 0.525}, PureRow{{3, 1}, 2, {0, 1}, 0.35},
                             PureRow{{3, 1}, 2, {1, 1}, 0.125},
                             // A heterozygote is the same in either order of its alleles.
                             PureRow{{3, 1}, 2, {1, 0}, 0.35},
                             // One allele only: the single genotype is certain.
                             PureRow{{6}, 3, {0, 0}, 1.0}));

TEST(GenotypeModel, HybridOfAPopulationWithItselfIsNotThePureProbability) {
  const std::int32_t counts[] = {3, 1};
  // Denominator (2n + 1)^2 = 25 against 30 for the pure probability.
  EXPECT_EQ(genotypeProbHybrid({0, 0}, counts, counts, 2, 2, 2), 0.49);
  EXPECT_EQ(genotypeProbHybrid({0, 1}, counts, counts, 2, 2, 2), 0.42);
  EXPECT_EQ(genotypeProbHybrid({1, 1}, counts, counts, 2, 2, 2), 0.09);
  EXPECT_NE(genotypeProbHybrid({0, 0}, counts, counts, 2, 2, 2), genotypeProbPure({0, 0}, counts, 2, 2));
}

TEST(GenotypeModel, HybridTakesOneAlleleFromEachPopulation) {
  const std::int32_t countsA[] = {3, 1};  // two individuals
  const std::int32_t countsB[] = {0, 2};  // one individual
  // Denominator 5 x 3 = 15; the heterozygote adds both ways of combining the alleles.
  EXPECT_DOUBLE_EQ(genotypeProbHybrid({0, 0}, countsA, countsB, 2, 1, 2), 3.5 * 0.5 / 15.0);
  EXPECT_DOUBLE_EQ(genotypeProbHybrid({0, 1}, countsA, countsB, 2, 1, 2), (3.5 * 2.5 + 1.5 * 0.5) / 15.0);
  EXPECT_DOUBLE_EQ(genotypeProbHybrid({1, 1}, countsA, countsB, 2, 1, 2), 1.5 * 2.5 / 15.0);
  // A's counts go with A's individual count: swapping the populations changes the homozygote of allele 0.
  EXPECT_DOUBLE_EQ(genotypeProbHybrid({0, 0}, countsB, countsA, 1, 2, 2), 0.5 * 3.5 / 15.0);
}

TEST(GenotypeModel, MixWeightHalvesWithEveryGeneration) {
  EXPECT_EQ(mixWeight(0), 2.0);
  EXPECT_EQ(mixWeight(1), 1.0);
  EXPECT_EQ(mixWeight(2), 0.5);
  EXPECT_EQ(mixWeight(3), 0.25);
  EXPECT_EQ(mixWeight(5), 0.0625);
}

TEST(GenotypeModel, MixtureIsDifferenceTimesWeightPlusPure) {
  // (h - p) * w + p and the algebraically equal h * w + p * (1 - w) differ in
  // the last bit here; the report depends on the first form.
  const double h = 0.59167492566897917;
  const double p = 0.83020730503455087;
  EXPECT_EQ(mixtureProb(h, p, 0.25), 0x1.8a88b3efd75e9p-1);
  EXPECT_NE(mixtureProb(h, p, 0.25), h * 0.25 + p * 0.75);
  // Halfway between A and the hybrid for class 2.
  const std::int32_t countsA[] = {3, 1};
  const std::int32_t countsB[] = {1, 3};
  const double pure = genotypeProbPure({0, 0}, countsA, 2, 2);                  // 0.525
  const double hybrid = genotypeProbHybrid({0, 0}, countsA, countsB, 2, 2, 2);  // 0.21
  EXPECT_DOUBLE_EQ(mixtureProb(hybrid, pure, mixWeight(2)), 0.3675);
}

// Random count vectors: k alleles, n individuals, 2n allele copies spread at random.
struct CountVector {
  std::vector<std::int32_t> counts;
  std::int32_t n;
};

std::vector<CountVector> randomCountVectors(std::int32_t k, int howMany, std::mt19937& random) {
  std::vector<CountVector> vectors;
  for (int v = 0; v < howMany; ++v) {
    CountVector cv{std::vector<std::int32_t>(static_cast<std::size_t>(k), 0), static_cast<std::int32_t>(random() % 40)};
    for (std::int32_t copy = 0; copy < 2 * cv.n; ++copy) ++cv.counts[random() % static_cast<unsigned>(k)];
    vectors.push_back(cv);
  }
  return vectors;
}

template <typename Probability>
double sumOverGenotypes(std::int32_t k, Probability probability) {
  double sum = 0.0;
  for (std::int32_t a = 0; a < k; ++a) {
    for (std::int32_t b = a; b < k; ++b) sum += probability(Genotype{a, b});
  }
  return sum;
}

TEST(GenotypeModel, EveryOriginSumsToOneOverAllGenotypes) {
  std::mt19937 random(20240611);
  for (std::int32_t k = 1; k <= 12; ++k) {
    const std::vector<CountVector> vectors = randomCountVectors(k, 20, random);
    for (std::size_t v = 0; v + 1 < vectors.size(); ++v) {
      const CountVector& a = vectors[v];
      const CountVector& b = vectors[v + 1];
      SCOPED_TRACE(::testing::Message() << "k=" << k << " vector " << v << " nA=" << a.n << " nB=" << b.n);
      const auto pure = [&](Genotype g) { return genotypeProbPure(g, a.counts.data(), a.n, k); };
      const auto hybrid = [&](Genotype g) {
        return genotypeProbHybrid(g, a.counts.data(), b.counts.data(), a.n, b.n, k);
      };
      EXPECT_NEAR(sumOverGenotypes(k, pure), 1.0, 1e-12);
      EXPECT_NEAR(sumOverGenotypes(k, hybrid), 1.0, 1e-12);
      for (std::int32_t g = 1; g <= 4; ++g) {
        const double w = mixWeight(g);
        const auto mixture = [&](Genotype x) { return mixtureProb(hybrid(x), pure(x), w); };
        EXPECT_NEAR(sumOverGenotypes(k, mixture), 1.0, 1e-12) << "class " << g;
      }
      // No genotype ever has probability 0: every allele carries the prior weight.
      for (std::int32_t x = 0; x < k; ++x) {
        EXPECT_GT(pure(Genotype{x, x}), 0.0);
        EXPECT_GT(hybrid(Genotype{x, k - 1}), 0.0);
      }
    }
  }
}

// Class 1 has weight 1, so it is the hybrid: (h - p) * 1 + p. Evaluated in that
// order it is h bit for bit whenever h and p lie within a factor of 2 of each
// other (then h - p is exact); otherwise the subtraction may round and the
// result may differ from h in its last bit, which the report then shows.
TEST(GenotypeModel, ClassOneIsTheHybridAndHighClassesApproachThePurePopulation) {
  std::mt19937 random(99);
  int exactCases = 0;
  for (std::int32_t k = 2; k <= 8; ++k) {
    const std::vector<CountVector> vectors = randomCountVectors(k, 10, random);
    for (std::size_t v = 0; v + 1 < vectors.size(); ++v) {
      const CountVector& a = vectors[v];
      const CountVector& b = vectors[v + 1];
      for (std::int32_t x = 0; x < k; ++x) {
        for (std::int32_t y = x; y < k; ++y) {
          const Genotype g{x, y};
          const double pure = genotypeProbPure(g, a.counts.data(), a.n, k);
          const double hybrid = genotypeProbHybrid(g, a.counts.data(), b.counts.data(), a.n, b.n, k);
          const double classOne = mixtureProb(hybrid, pure, mixWeight(1));
          SCOPED_TRACE(::testing::Message() << "k=" << k << " (" << x << "," << y << ")");
          EXPECT_EQ(classOne, (hybrid - pure) + pure);
          if (pure / 2.0 <= hybrid && hybrid <= 2.0 * pure) {
            EXPECT_EQ(classOne, hybrid);
            ++exactCases;
          } else {
            EXPECT_NEAR(classOne, hybrid, 4e-16 * std::max(hybrid, pure));
          }
          EXPECT_NEAR(mixtureProb(hybrid, pure, mixWeight(40)), pure, 1e-11);
        }
      }
    }
  }
  EXPECT_GT(exactCases, 100);
}

// A genotype read as (b, a) has the probability of (a, b) to the bit, which
// lets an observed genotype take the tables' logarithm whatever the order of
// its line: the pure product is doubled exactly, the hybrid's two products
// are added, and both operations commute.
TEST(GenotypeModel, TheOrderOfTheTwoAllelesChangesNoBit) {
  std::mt19937 engine(29);
  for (int trial = 0; trial < 200; ++trial) {
    const std::int32_t k = 2 + static_cast<std::int32_t>(engine() % 40);
    std::vector<std::int32_t> countsA(static_cast<std::size_t>(k));
    std::vector<std::int32_t> countsB(static_cast<std::size_t>(k));
    for (std::int32_t& c : countsA) c = static_cast<std::int32_t>(engine() % 300);
    for (std::int32_t& c : countsB) c = static_cast<std::int32_t>(engine() % 300);
    const std::int32_t nA = 1 + static_cast<std::int32_t>(engine() % 500);
    const std::int32_t nB = 1 + static_cast<std::int32_t>(engine() % 500);
    for (std::int32_t a = 0; a < k; ++a) {
      for (std::int32_t b = a + 1; b < k; ++b) {
        ASSERT_EQ(genotypeProbPure(Genotype{a, b}, countsA.data(), nA, k),
                  genotypeProbPure(Genotype{b, a}, countsA.data(), nA, k));
        ASSERT_EQ(genotypeProbHybrid(Genotype{a, b}, countsA.data(), countsB.data(), nA, nB, k),
                  genotypeProbHybrid(Genotype{b, a}, countsA.data(), countsB.data(), nA, nB, k));
      }
    }
  }
}

}  // namespace
}  // namespace ostrel
