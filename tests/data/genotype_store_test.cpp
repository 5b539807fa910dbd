// The compact genotype store: each marker in the narrowest width that keeps
// its ordered pairs, every pair read back as written, and cells of neighbouring
// markers and individuals untouched by a write.
#include "data/genotype_store.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace ostrel {
namespace {

// Exercises the genotype store at two levels: the choice of a marker's width, and the reading and
// writing of cells within it. layOutStore sets a width per marker, after which writeCell refuses a
// pair that its marker's width cannot hold, while storeCell widens the marker and carries its
// cells over. The tests keep their own table of expected pairs, with -1 for an untyped cell, and
// read the whole store back against it through readCell.
struct WidthCase {
  std::int32_t alleles;
  // A bit set of the orders in which heterozygotes occur: for two alleles, 1 fits kTwoBits, 2
  // needs kTwoBitsFlipped, and 3, both orders, needs four bits.
  unsigned hetOrders;
  GenotypeWidth expected;
};

TEST(GenotypeStore, ChoosesTheNarrowestWidthThatKeepsTheOrder) {
  // The rows sit on the limits: 255 alleles still take one byte and 256 take two, so one of a
  // byte's 256 values is not available to an allele. The same holds at 65535 and 65536.
  const std::vector<WidthCase> cases = {
      {1, 0, GenotypeWidth::kTwoBits},        {2, 0, GenotypeWidth::kTwoBits},       {2, 1, GenotypeWidth::kTwoBits},
      {2, 2, GenotypeWidth::kTwoBitsFlipped}, {2, 3, GenotypeWidth::kFourBits},      {3, 1, GenotypeWidth::kFourBits},
      {4, 0, GenotypeWidth::kOneByte},        {255, 3, GenotypeWidth::kOneByte},     {256, 0, GenotypeWidth::kTwoBytes},
      {65535, 0, GenotypeWidth::kTwoBytes},   {65536, 0, GenotypeWidth::kFourBytes},
  };
  for (const WidthCase& c : cases) {
    EXPECT_EQ(widthFor(c.alleles, c.hetOrders), c.expected) << c.alleles << " alleles, orders " << c.hetOrders;
  }
}

// Every pair a width holds, written into a store of mixed widths whose cells
// share bytes, reads back exactly; writes leave every other cell as it was.
TEST(GenotypeStore, EveryPairOfEveryWidthReadsBackAndLeavesItsNeighboursAlone) {
  const std::vector<GenotypeWidth> widths = {
      GenotypeWidth::kTwoBits,  GenotypeWidth::kFourBits,  GenotypeWidth::kTwoBitsFlipped,
      GenotypeWidth::kOneByte,  GenotypeWidth::kTwoBits,   GenotypeWidth::kTwoBytes,
      GenotypeWidth::kFourBits, GenotypeWidth::kFourBytes, GenotypeWidth::kTwoBits,
  };
  // Runs parallel to widths, and each count must fit its marker's width; 70000 forces indices
  // beyond two bytes.
  const std::vector<std::int32_t> alleles = {2, 3, 2, 255, 1, 65535, 2, 70000, 2};
  const std::int32_t individuals = 5;
  GenotypeStore store;
  layOutStore(store, widths, individuals);
  const auto markers = static_cast<std::int32_t>(widths.size());
  // What each cell should hold: -1 for nothing.
  std::vector<Genotype> expected(static_cast<std::size_t>(individuals * markers), Genotype{-1, -1});
  const auto check = [&](const std::string& when) {
    for (std::int32_t i = 0; i < individuals; ++i) {
      for (std::int32_t m = 0; m < markers; ++m) {
        // Starts at a value no cell is expected to hold, so a readCell that returns true without
        // filling the pair fails the comparison.
        Genotype read{-7, -7};
        const bool typed = readCell(store, i, m, read);
        const Genotype& want = expected[static_cast<std::size_t>(i * markers + m)];
        ASSERT_EQ(typed, want.a >= 0) << when << ": individual " << i << " marker " << m;
        if (typed) {
          ASSERT_EQ(read, want) << when << ": individual " << i << " marker " << m;
        }
      }
    }
  };
  check("empty");
  for (std::int32_t m = 0; m < markers; ++m) {
    const std::int32_t k = alleles[static_cast<std::size_t>(m)];
    // The lowest and highest indices and one between: 255 alleles give 0, 1, 254 and 127. Small
    // counts repeat values, which only rewrites a pair, and with one allele the 1 is out of range
    // and skipped below.
    const std::vector<std::int32_t> values = {0, 1, k - 1, k / 2};
    for (const std::int32_t a : values) {
      for (const std::int32_t b : values) {
        if (a >= k || b >= k) continue;
        const Genotype g{a, b};
        // The sum spreads pairs over the individuals and also makes them collide, so typed cells
        // get overwritten: 0/1 and 1/0 both go to individual 1.
        const bool fits = writeCell(store, (a + b) % individuals, m, g);
        // Homozygotes fit either two-bit width; only a heterozygote in the other order is refused.
        const bool wrongOrder = (widths[static_cast<std::size_t>(m)] == GenotypeWidth::kTwoBits && a > b) ||
                                (widths[static_cast<std::size_t>(m)] == GenotypeWidth::kTwoBitsFlipped && a < b);
        ASSERT_EQ(fits, !wrongOrder) << "marker " << m << " pair " << a << "/" << b;
        // A refused pair must leave the old one: at marker 0, 1/0 is refused and individual 1
        // still reads 0/1.
        if (fits) expected[static_cast<std::size_t>(((a + b) % individuals) * markers + m)] = g;
        check("after " + std::to_string(a) + "/" + std::to_string(b) + " at marker " + std::to_string(m));
      }
    }
  }
  EXPECT_FALSE(writeCell(store, 0, 1, Genotype{3, 0}));  // four bits hold three alleles
  EXPECT_FALSE(writeCell(store, 0, 3, Genotype{255, 0}));
  check("after refused writes");
}

TEST(GenotypeStore, APairTooWideForItsMarkerWidensItAndKeepsEveryCell) {
  GenotypeStore store;
  layOutStore(store, {GenotypeWidth::kTwoBits, GenotypeWidth::kTwoBits, GenotypeWidth::kTwoBits}, 3);
  ASSERT_TRUE(storeCell(store, 0, 0, Genotype{0, 1}));
  ASSERT_TRUE(storeCell(store, 2, 1, Genotype{1, 1}));
  ASSERT_TRUE(storeCell(store, 1, 2, Genotype{0, 0}));
  ASSERT_TRUE(storeCell(store, 1, 1, Genotype{1, 0}));  // the other order
  // The flipped width could hold both 1/0 and the 1/1 already stored, yet the marker is expected
  // to go straight to four bits.
  EXPECT_EQ(store.width[1], GenotypeWidth::kFourBits);
  ASSERT_TRUE(storeCell(store, 0, 1, Genotype{6, 2}));  // more alleles than four bits hold
  EXPECT_EQ(store.width[1], GenotypeWidth::kOneByte);
  const std::vector<std::vector<Genotype>> expected = {
      {{0, 1}, {6, 2}, {-1, -1}}, {{-1, -1}, {1, 0}, {0, 0}}, {{-1, -1}, {1, 1}, {-1, -1}}};
  for (std::int32_t i = 0; i < 3; ++i) {
    for (std::int32_t m = 0; m < 3; ++m) {
      Genotype read;
      const Genotype& want = expected[static_cast<std::size_t>(i)][static_cast<std::size_t>(m)];
      ASSERT_EQ(readCell(store, i, m, read), want.a >= 0) << i << " " << m;
      if (want.a >= 0) {
        EXPECT_EQ(read, want) << i << " " << m;
      }
    }
  }
  // No width holds a negative index, so widening cannot help and the pair is refused.
  EXPECT_FALSE(storeCell(store, 0, 0, Genotype{-1, 0}));
}

TEST(GenotypeStore, ABiallelicPanelTakesAQuarterByteAGenotype) {
  GenotypeStore store;
  layOutStore(store, std::vector<GenotypeWidth>(1000, GenotypeWidth::kTwoBits), 8);
  // 1000 markers of two bits are 2000 bits, or 250 bytes per individual, which leaves no room for
  // padding.
  EXPECT_EQ(store.rowBytes, 250u);
  EXPECT_DOUBLE_EQ(bytesPerGenotype(store, 8), 0.25);
}

}  // namespace
}  // namespace ostrel
