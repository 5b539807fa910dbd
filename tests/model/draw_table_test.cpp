// Drawing from a cumulative table with guide slots must pick exactly the
// genotype the enumeration picks, for every number, including numbers lying
// exactly on an interval's edge, and must fail exactly when it fails.
#include "model/draw_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "model/genotype_model.h"
#include "model/genotype_simulation.h"
#include "model/uniform_random.h"
#include "support/genotype_probabilities.h"

namespace ostrel {
namespace {

using testing::pureProbabilities;

struct BuiltTable {
  std::vector<double> cumulative;
  // The sums and the entry a draw may read after them: 0, which every number
  // passes, so that a draw counting it would step past the last genotype.
  std::vector<double> padded;
  std::vector<GuideSlot> guide;
  bool exact = false;
  DrawTable view() const {
    return drawTableView(padded.data(), guide.data(), static_cast<std::int64_t>(cumulative.size()));
  }
};

BuiltTable build(const std::vector<double>& probabilities) {
  BuiltTable table;
  const auto genotypes = static_cast<std::int64_t>(probabilities.size());
  table.cumulative.resize(probabilities.size());
  table.guide.resize(static_cast<std::size_t>(guideSlots(genotypes)));
  table.exact = buildDrawTable(probabilities.data(), genotypes, table.cumulative.data(), table.guide.data());
  table.padded = table.cumulative;
  table.padded.push_back(0.0);
  return table;
}

// The numbers worth trying: a stream of generator output, every running sum
// itself, and its neighbours on both sides.
std::vector<double> probeNumbers(const std::vector<double>& cumulative) {
  std::vector<double> numbers;
  UniformRandom rng;
  for (int n = 0; n < 3000; ++n) numbers.push_back(uniformRandom(rng));
  for (const double sum : cumulative) {
    for (const double u : {sum, std::nextafter(sum, 0.0), std::nextafter(sum, 2.0)}) {
      if (u > 0.0 && u < 1.0) numbers.push_back(u);
    }
  }
  numbers.push_back(kUniformRandomMax);
  return numbers;
}

struct CountsRow {
  const char* name;
  std::vector<std::int32_t> counts;
  std::int32_t n;
};

void PrintTo(const CountsRow& row, std::ostream* out) { *out << row.name; }

class DrawTableMatchesEnumeration : public ::testing::TestWithParam<CountsRow> {};

TEST_P(DrawTableMatchesEnumeration, ForEveryNumberIncludingIntervalEdges) {
  const CountsRow& row = GetParam();
  const auto k = static_cast<std::int32_t>(row.counts.size());
  const BuiltTable table = build(pureProbabilities(row.counts, row.n));
  ASSERT_TRUE(table.exact);
  for (const double u : probeNumbers(table.cumulative)) {
    Genotype expected;
    DrawFailure failure;
    const bool found = findPure(u, row.counts.data(), k, row.n, expected, failure);
    const std::int64_t drawn = drawFromTable(table.view(), u);
    if (!found) {
      EXPECT_EQ(drawn, -1) << "u = " << u;
    } else {
      EXPECT_EQ(drawn, genotypeIndex(expected, k)) << "u = " << u;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Markers, DrawTableMatchesEnumeration,
    ::testing::Values(CountsRow{"one_allele", {8}, 4}, CountsRow{"two_alleles", {3, 5}, 4},
                      CountsRow{"unseen_alleles", {0, 10, 0, 0, 6, 0}, 8},
                      CountsRow{"many_alleles", std::vector<std::int32_t>(40, 1), 20},
                      // Counts of 6 allele copies for 10 individuals: the sums stop far below 1.
                      CountsRow{"counts_short_of_2n", {0, 1, 5}, 10},
                      CountsRow{"uneven", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17}, 76}),
    [](const ::testing::TestParamInfo<CountsRow>& test) { return std::string(test.param.name); });

// Past 65,536 genotypes (370 alleles: 68,635) a two-byte guide slot holds
// the genotype's position halved, and the scan starts up to one genotype
// early; draws there must still find the enumeration's genotype.
TEST(DrawTable, GenotypesBeyondTwoBytesAreFoundFromTheShiftedGuide) {
  const std::int32_t k = 370;
  const std::vector<std::int32_t> counts(static_cast<std::size_t>(k), 1);
  const std::int32_t n = k / 2;
  const BuiltTable table = build(pureProbabilities(counts, n));
  ASSERT_TRUE(table.exact);
  const std::int64_t genotypes = genotypeCount(k);
  EXPECT_EQ(guideShift(65536), 0);
  EXPECT_EQ(guideShift(65537), 1);
  ASSERT_EQ(guideShift(genotypes), 1);
  EXPECT_EQ(table.guide.back(), (genotypes - 1) >> 1);
  std::vector<double> numbers;
  UniformRandom rng;
  for (int i = 0; i < 500; ++i) numbers.push_back(uniformRandom(rng));
  // Every third interval edge past two bytes' reach (both parities), and a
  // spread of those before it.
  for (std::size_t t = 0; t < table.cumulative.size(); t += (t < 65436 ? 997 : 3)) {
    const double sum = table.cumulative[t];
    for (const double u : {sum, std::nextafter(sum, 0.0), std::nextafter(sum, 2.0)}) {
      if (u > 0.0 && u < 1.0) numbers.push_back(u);
    }
  }
  std::int64_t beyond = 0;
  for (const double u : numbers) {
    Genotype expected;
    DrawFailure failure;
    const bool found = findPure(u, counts.data(), k, n, expected, failure);
    const std::int64_t drawn = drawFromTable(table.view(), u);
    if (!found) {
      EXPECT_EQ(drawn, -1) << "u = " << u;
      continue;
    }
    ASSERT_EQ(drawn, genotypeIndex(expected, k)) << "u = " << u;
    if (drawn > 65535) ++beyond;
  }
  EXPECT_GT(beyond, (genotypes - 65536) / 3);
}

TEST(DrawTable, ZeroProbabilitiesAreNeverDrawn) {
  const BuiltTable table = build({0.0, 0.25, 0.0, 0.0, 0.75, 0.0});
  ASSERT_TRUE(table.exact);
  EXPECT_EQ(drawFromTable(table.view(), 0.1), 1);
  EXPECT_EQ(drawFromTable(table.view(), 0.25), 4);  // on the edge: the next interval
  EXPECT_EQ(drawFromTable(table.view(), std::nextafter(1.0, 0.0)), 4);
}

TEST(DrawTable, SumsThatCannotReproduceTheEnumerationAreRefused) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_FALSE(build({0.5, nan, 0.5}).exact);
  EXPECT_FALSE(build({0.5, -0.25, 0.75}).exact);
  EXPECT_FALSE(build({0.5, std::numeric_limits<double>::infinity()}).exact);
  EXPECT_TRUE(build({0.5, 0.0, 0.5}).exact);
}

TEST(DrawTable, GenotypePositionsFollowTheEnumerationOrder) {
  for (const std::int32_t k : {1, 2, 5, 35, 1000}) {
    std::int64_t position = 0;
    for (std::int32_t a = 0; a < k; ++a) {
      for (std::int32_t b = a; b < k; ++b) ASSERT_EQ(genotypeIndex(Genotype{a, b}, k), position++) << k;
    }
    EXPECT_EQ(position, genotypeCount(k));
    EXPECT_GE(guideSlots(genotypeCount(k)), 2 * genotypeCount(k));
    EXPECT_LT(guideSlots(genotypeCount(k)), 4 * genotypeCount(k));
  }
}

}  // namespace
}  // namespace ostrel
