// Every draw kernel must find, for each number, the genotype a plain search of
// the running sums finds (the first sum above the number), and must fail
// exactly when the number lies at or above the total; a stretch drawn from
// words must add the terms of the genotypes their numbers find, to the bit.
#include "model/draw_kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "model/genotype_model.h"
#include "model/independent_streams.h"
#include "support/genotype_probabilities.h"

namespace ostrel {
namespace {

using testing::pureProbabilities;

// Tables of several markers one after the other, as the population tables lie,
// with the padding every kernel may read after the last.
struct AdjacentTables {
  std::vector<double> cumulative;
  std::vector<GuideSlot> guide;
  std::vector<std::int64_t> genotypeStart;
  std::vector<std::int64_t> guideStart;
  std::vector<std::int64_t> genotypes;
  void add(const std::vector<double>& probabilities) {
    const auto count = static_cast<std::int64_t>(probabilities.size());
    genotypeStart.push_back(static_cast<std::int64_t>(cumulative.size()));
    guideStart.push_back(static_cast<std::int64_t>(guide.size()));
    genotypes.push_back(count);
    cumulative.resize(cumulative.size() + probabilities.size());
    guide.resize(guide.size() + static_cast<std::size_t>(guideSlots(count)));
    EXPECT_TRUE(buildDrawTable(probabilities.data(), count, cumulative.data() + genotypeStart.back(),
                               guide.data() + guideStart.back()));
  }
  // The padding after the last table: zeros, which every number passes, so a
  // kernel that counted them would step past the last genotype.
  void close() { cumulative.resize(cumulative.size() + static_cast<std::size_t>(kCumulativePadding), 0.0); }
  DrawTable view(std::size_t m) const {
    return drawTableView(cumulative.data() + genotypeStart[m], guide.data() + guideStart[m], genotypes[m]);
  }
  // The word thresholds of every table, laid out as the sums, and padding
  // that every word reaches, which no draw may count.
  std::vector<std::int32_t> threshold;
  void buildWords() {
    threshold.assign(cumulative.size() + static_cast<std::size_t>(kWordPadding), biasedWord(0));
    for (std::size_t m = 0; m < genotypes.size(); ++m)
      buildWordThresholds(view(m), threshold.data() + genotypeStart[m]);
  }
  WordDrawTable wordView(std::size_t m) const {
    return wordDrawTableView(view(m), threshold.data() + genotypeStart[m]);
  }
};

// The genotype by a plain search, or -1 past the total.
std::int64_t searched(const DrawTable& table, double u) {
  for (std::int64_t t = 0; t < table.genotypes; ++t) {
    if (u < table.cumulative[t]) return t;
  }
  return -1;
}

// Random numbers, every running sum and its neighbours, and numbers in runs
// long enough for the vector loops.
std::vector<double> probeNumbers(const DrawTable& table, std::mt19937& engine) {
  std::vector<double> numbers;
  for (int n = 0; n < 2000; ++n) numbers.push_back((static_cast<double>(engine()) + 0.5) * 0x1p-32);
  for (std::int64_t t = 0; t < table.genotypes; ++t) {
    const double sum = table.cumulative[t];
    for (const double u : {sum, std::nextafter(sum, 0.0), std::nextafter(sum, 2.0)}) {
      if (u > 0.0 && u < table.total && u < 1.0) numbers.push_back(u);
    }
  }
  return numbers;
}

// The genotype each number draws with `kernel`, as the engine's loops call it
// (withDraw), checked against the plain search.
void expectKernelMatchesSearch(DrawKernel kernel, const DrawTable& table, const std::vector<double>& numbers) {
  withDraw(kernel, table.shift, [&](auto draw) {
    for (const double u : numbers) {
      const std::int64_t t = searched(table, u);
      ASSERT_GE(t, 0);
      ASSERT_EQ(draw(table, u), t) << "number " << u;
    }
  });
}

// Markers of 1 to 40 alleles, even and skewed counts, and one whose rare
// genotypes crowd many sums into one guide slot (long scans).
void addMarkersOfEveryShape(AdjacentTables& tables) {
  tables.add(pureProbabilities({10}, 5));
  tables.add(pureProbabilities({6, 4}, 5));
  tables.add(pureProbabilities({90, 4, 3, 2, 1}, 50));
  tables.add(pureProbabilities(std::vector<std::int32_t>(20, 5), 50));
  std::vector<std::int32_t> skewed(40, 0);
  skewed[0] = 150;
  skewed[7] = 48;
  skewed[39] = 2;
  tables.add(pureProbabilities(skewed, 100));
  std::vector<double> crowded(30, 1e-9);
  crowded[0] = 0.5;
  crowded[29] = 0.49999997;
  tables.add(crowded);
}

// Sums that end below 1 (rounded probabilities), and a marker of 370 alleles,
// whose guide is shifted.
void addSumsBelowOneAndAShiftedGuide(AdjacentTables& tables) {
  tables.add({0.25, 0.25, 0.25, 0.24});
  std::vector<std::int32_t> wide(370, 1);
  wide[0] = 300;
  tables.add(pureProbabilities(wide, 335));
  EXPECT_GT(tables.view(tables.genotypes.size() - 1).shift, 0);
}

std::string kernelName(DrawKernel kernel) { return kernel == DrawKernel::kAvx2 ? "avx2" : "portable"; }

TEST(DrawKernels, EveryKernelFindsTheSearchedGenotype) {
  AdjacentTables tables;
  addMarkersOfEveryShape(tables);
  tables.close();
  std::mt19937 engine(11);
  for (const DrawKernel kernel : drawKernelsOfThisProcessor()) {
    for (std::size_t m = 0; m < tables.genotypes.size(); ++m) {
      SCOPED_TRACE(kernelName(kernel) + ", table " + std::to_string(m));
      const DrawTable table = tables.view(m);
      const std::vector<double> numbers = probeNumbers(table, engine);
      expectKernelMatchesSearch(kernel, table, numbers);
    }
  }
}

// A run may ask for a kernel this processor lacks (settings written
// elsewhere): it then draws the portable way instead of faulting.
TEST(DrawKernels, AKernelThisProcessorLacksGivesWayToThePortableOne) {
  const std::vector<DrawKernel> here = drawKernelsOfThisProcessor();
  for (const DrawKernel requested : {DrawKernel::kPortable, DrawKernel::kAvx2}) {
    SCOPED_TRACE(kernelName(requested));
    const DrawKernel used = drawKernelOnThisProcessor(requested);
    const bool available = std::find(here.begin(), here.end(), requested) != here.end();
    EXPECT_EQ(used, available ? requested : DrawKernel::kPortable);
  }
}

TEST(DrawKernels, GuidesShiftedBeyondTwoBytesDrawAsThePlainSearch) {
  AdjacentTables tables;
  std::vector<std::int32_t> counts(370, 1);
  counts[0] = 300;
  tables.add(pureProbabilities(counts, 335));
  tables.close();
  const DrawTable table = tables.view(0);
  ASSERT_GT(table.shift, 0);
  std::mt19937 engine(5);
  std::vector<double> numbers;
  while (numbers.size() < 3000) {
    const double u = (static_cast<double>(engine()) + 0.5) * 0x1p-32;
    if (u < table.total) numbers.push_back(u);
  }
  for (const DrawKernel kernel : drawKernelsOfThisProcessor()) {
    SCOPED_TRACE(kernelName(kernel));
    expectKernelMatchesSearch(kernel, table, numbers);
  }
}

TEST(DrawKernels, ANumberAtOrAboveTheTotalFails) {
  // Sums that end below 1, as a table of rounded probabilities may.
  AdjacentTables tables;
  tables.add({0.25, 0.25, 0.25, 0.24});
  tables.close();
  const DrawTable table = tables.view(0);
  for (const DrawKernel kernel : drawKernelsOfThisProcessor()) {
    SCOPED_TRACE(kernelName(kernel));
    withDraw(kernel, table.shift, [&](auto draw) {
      EXPECT_EQ(draw(table, table.total), -1);
      EXPECT_EQ(draw(table, 0.995), -1);
      EXPECT_EQ(draw(table, std::nextafter(table.total, 0.0)), 3);
    });
  }
}

// Words of the independent streams: random ones, the table's thresholds and
// their neighbours, and the first and last words.
std::vector<std::uint32_t> probeWords(const WordDrawTable& table, std::int64_t genotypes, std::mt19937& engine) {
  std::vector<std::uint64_t> candidates;
  for (int n = 0; n < 2000; ++n) candidates.push_back(engine());
  // A few hundred tables' worth of edges: the plain search checks each word.
  const std::int64_t step = std::max<std::int64_t>(1, genotypes / 300);
  for (std::int64_t t = 0; t < genotypes; t += step) {
    const std::uint64_t edge = static_cast<std::uint32_t>(table.threshold[t]) ^ 0x80000000U;
    for (std::uint64_t d = 0; d < 5; ++d) candidates.push_back(edge + d >= 2 ? edge + d - 2 : 0);
  }
  for (const std::uint64_t w :
       {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{kLargestWord} - 1, std::uint64_t{kLargestWord}}) {
    candidates.push_back(w);
  }
  std::vector<std::uint32_t> words;
  for (const std::uint64_t w : candidates) {
    if (w <= kLargestWord) words.push_back(static_cast<std::uint32_t>(w));
  }
  return words;
}

// Words, through every kernel, add the term of the genotype the plain search
// finds for their number, and a stretch fails exactly when one of its numbers
// lies at or above the total. Besides the shapes above, the tables include
// near-zero sums, sums that end below 1 and a shifted guide.
TEST(DrawKernels, EveryKernelDrawsAWordAsThePlainSearchDrawsItsNumber) {
  AdjacentTables tables;
  addMarkersOfEveryShape(tables);
  std::vector<double> tiny(12, 1e-13);
  tiny[6] = 1.0;
  tables.add(tiny);
  addSumsBelowOneAndAShiftedGuide(tables);
  tables.close();
  std::mt19937 engine(17);
  tables.buildWords();
  for (const DrawKernel kernel : drawKernelsOfThisProcessor()) {
    for (std::size_t m = 0; m < tables.genotypes.size(); ++m) {
      SCOPED_TRACE(kernelName(kernel) + ", table " + std::to_string(m));
      const DrawTable table = tables.view(m);
      const WordDrawTable words = tables.wordView(m);
      std::vector<std::uint32_t> drawable;
      std::vector<std::uint32_t> failing;
      for (const std::uint32_t w : probeWords(words, table.genotypes, engine)) {
        (searched(table, uniformFromPhiloxWord(w)) >= 0 ? drawable : failing).push_back(w);
      }
      std::vector<double> term(static_cast<std::size_t>(table.genotypes));
      for (std::size_t t = 0; t < term.size(); ++t) term[t] = std::ldexp(1.0, -static_cast<int>(t % 50)) + 0.5;
      std::vector<double> sums(drawable.size(), 0.25);
      ASSERT_TRUE(addWordDrawnTerms(table, words, drawable.data(), drawable.size(), TermSums{term.data(), sums.data()},
                                    kernel));
      for (std::size_t n = 0; n < drawable.size(); ++n) {
        const auto t = static_cast<std::size_t>(searched(table, uniformFromPhiloxWord(drawable[n])));
        ASSERT_EQ(sums[n], 0.25 + term[t]) << "word " << drawable[n];
      }
      for (const std::uint32_t bad : failing) {
        std::vector<std::uint32_t> stretch(drawable.begin(),
                                           drawable.begin() + std::min<std::ptrdiff_t>(20, std::ssize(drawable)));
        stretch.insert(stretch.begin() + static_cast<std::ptrdiff_t>(stretch.size() / 2), bad);
        std::vector<double> more(stretch.size(), 0.0);
        EXPECT_FALSE(
            addWordDrawnTerms(table, words, stretch.data(), stretch.size(), TermSums{term.data(), more.data()}, kernel))
            << "word " << bad;
      }
    }
  }
}

// Words of the exact generator (1 ... 2^31 - 2): random ones, those whose
// numbers lie next to each running sum, those at the edges of the guide's
// slots, and the capped ones at the top.
std::vector<std::int32_t> probeGeneratorWords(const DrawTable& table, std::mt19937& engine) {
  constexpr std::int64_t kLastWord = 2147483646;
  std::vector<std::int64_t> candidates;
  for (int n = 0; n < 2000; ++n) candidates.push_back(static_cast<std::int64_t>(engine() >> 1));
  const std::int64_t step = std::max<std::int64_t>(1, table.genotypes / 300);
  for (std::int64_t t = 0; t < table.genotypes; t += step) {
    const auto near = static_cast<std::int64_t>(table.cumulative[t] * 2147483647.0);
    for (std::int64_t d = -2; d <= 2; ++d) candidates.push_back(near + d);
  }
  const auto slots = static_cast<std::int64_t>(table.slots);
  const std::int64_t slotWidth = (std::int64_t{1} << 31) / slots;
  for (std::int64_t j = 1; j < slots; j += std::max<std::int64_t>(1, slots / 500)) {
    for (std::int64_t d = -2; d <= 2; ++d) candidates.push_back(j * slotWidth + d);
  }
  for (std::int64_t w = 2147483385; w <= kLastWord; w += 3) candidates.push_back(w);
  candidates.push_back(kLastWord);
  candidates.push_back(1);
  std::vector<std::int32_t> words;
  for (const std::int64_t w : candidates) {
    if (w >= 1 && w <= kLastWord) words.push_back(static_cast<std::int32_t>(w));
  }
  return words;
}

// A number of the exact stream finds its guide slot from its word's top bits,
// which may lie one slot below its number's: every kernel must still find the
// genotype the plain search finds for the number, and fail where it fails.
TEST(DrawKernels, EveryKernelDrawsAGeneratorNumberFromItsWordAsFromTheNumber) {
  AdjacentTables tables;
  addMarkersOfEveryShape(tables);
  addSumsBelowOneAndAShiftedGuide(tables);
  tables.close();
  std::mt19937 engine(23);
  for (const DrawKernel kernel : drawKernelsOfThisProcessor()) {
    for (std::size_t m = 0; m < tables.genotypes.size(); ++m) {
      SCOPED_TRACE(kernelName(kernel) + ", table " + std::to_string(m));
      const DrawTable table = tables.view(m);
      const std::vector<std::int32_t> words = probeGeneratorWords(table, engine);
      withDraw(kernel, table.shift, [&](auto draw) {
        for (const std::int32_t w : words) {
          const StreamNumber u = streamNumberFromWord(w);
          ASSERT_EQ(u.number, uniformFromWord(w)) << "word " << w;
          ASSERT_EQ(draw(table, u), searched(table, u.number)) << "word " << w;
        }
      });
    }
  }
}

}  // namespace
}  // namespace ostrel
