// Every draw kernel must add, for each number, the term of the genotype a
// plain search of the running sums finds (the first sum above the number), to
// the bit, and must fail exactly when some number lies at or above the total.
#include "model/draw_kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "model/genotype_model.h"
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

// Draws `numbers` with `kernel` onto sums that start from distinct values, and
// checks each sum against its start plus the searched genotype's term.
void expectKernelMatchesSearch(DrawKernel kernel, const DrawTable& table, const std::vector<double>& numbers,
                               bool twoSums) {
  std::vector<double> term(static_cast<std::size_t>(table.genotypes));
  std::vector<double> term2(term.size());
  for (std::size_t t = 0; t < term.size(); ++t) {
    term[t] = std::ldexp(1.0, -static_cast<int>(t % 50)) + static_cast<double>(t);
    term2[t] = -0.1 * static_cast<double>(t) - 1.0 / 3.0;
  }
  std::vector<double> sums(numbers.size());
  std::vector<double> sums2(numbers.size());
  for (std::size_t n = 0; n < numbers.size(); ++n) {
    sums[n] = 0.7 * static_cast<double>(n);
    sums2[n] = 1.0 / static_cast<double>(n + 3);
  }
  const std::vector<double> start = sums;
  const std::vector<double> start2 = sums2;
  const TermSums out =
      twoSums ? TermSums{term.data(), sums.data(), term2.data(), sums2.data()} : TermSums{term.data(), sums.data()};
  ASSERT_TRUE(addDrawnTerms(table, numbers.data(), numbers.size(), out, kernel));
  for (std::size_t n = 0; n < numbers.size(); ++n) {
    const std::int64_t t = searched(table, numbers[n]);
    ASSERT_GE(t, 0);
    const auto tt = static_cast<std::size_t>(t);
    ASSERT_EQ(sums[n], start[n] + term[tt]) << "number " << numbers[n] << " at " << n;
    const double expected2 = twoSums ? start2[n] + term2[tt] : start2[n];
    ASSERT_EQ(sums2[n], expected2) << "number " << numbers[n] << " at " << n;
  }
}

std::string kernelName(DrawKernel kernel) { return kernel == DrawKernel::kAvx2 ? "avx2" : "portable"; }

TEST(DrawKernels, EveryKernelAddsTheTermOfTheSearchedGenotype) {
  // Markers of 1 to 40 alleles, even and skewed counts, and one whose rare
  // genotypes crowd many sums into one guide slot (long scans).
  AdjacentTables tables;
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
  tables.close();
  std::mt19937 engine(11);
  for (const DrawKernel kernel : drawKernelsOfThisProcessor()) {
    for (std::size_t m = 0; m < tables.genotypes.size(); ++m) {
      SCOPED_TRACE(kernelName(kernel) + ", table " + std::to_string(m));
      const DrawTable table = tables.view(m);
      const std::vector<double> numbers = probeNumbers(table, engine);
      expectKernelMatchesSearch(kernel, table, numbers, false);
      expectKernelMatchesSearch(kernel, table, numbers, true);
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
    expectKernelMatchesSearch(kernel, table, numbers, true);
  }
}

TEST(DrawKernels, ANumberAtOrAboveTheTotalFailsWhereverItLies) {
  // Sums that end below 1, as a table of rounded probabilities may.
  AdjacentTables tables;
  tables.add({0.25, 0.25, 0.25, 0.24});
  tables.close();
  const DrawTable table = tables.view(0);
  std::vector<double> term(4, 1.0);
  for (const DrawKernel kernel : drawKernelsOfThisProcessor()) {
    for (const std::size_t at : {std::size_t{0}, std::size_t{5}, std::size_t{37}}) {
      for (const double bad : {table.total, 0.995}) {
        SCOPED_TRACE(kernelName(kernel) + ", failing number at " + std::to_string(at));
        std::vector<double> numbers(38, 0.5);
        numbers[at] = bad;
        std::vector<double> sums(numbers.size(), 0.0);
        EXPECT_FALSE(addDrawnTerms(table, numbers.data(), numbers.size(), TermSums{term.data(), sums.data()}, kernel));
      }
    }
    std::vector<double> numbers(38, std::nextafter(table.total, 0.0));
    std::vector<double> sums(numbers.size(), 0.0);
    EXPECT_TRUE(addDrawnTerms(table, numbers.data(), numbers.size(), TermSums{term.data(), sums.data()}, kernel));
  }
}

}  // namespace
}  // namespace ostrel
