// The observed ratios summed a stretch of markers at a time, members side by
// side, against the ratio summed marker by marker for one test: bit for bit, on
// SNP-shaped data (the lanes of two-bit cells) and on data holding every cell width
// (two bits either way round, four bits, a byte, and a marker of too many alleles for
// a table), over stretches of every size, at every class, and as the run's rows.
#include "analytic/observed_ratios.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "analysis/analysis_fixture.h"
#include "analysis/analytic_rows.h"
#include "analysis/draw_counts.h"
#include "analysis/schedule.h"
#include "analytic/ratio_laws.h"
#include "data/cell_codes.h"
#include "util/task_pool.h"

namespace ostrel {
namespace {

// The kinds of marker the generated data mix, each stored at its own width.
enum class MarkerKind {
  kSnp,            // two alleles, heterozygotes written low first: two bits
  kSnpFlipped,     // heterozygotes written high first: two bits the other way round
  kSnpBothOrders,  // heterozygotes written either way: four bits
  kThreeAlleles,   // four bits
  kSixAlleles,     // a byte, codes found as met
  kMonomorphic,
  kOnePopulation,  // typed in the first population only
  kManyAlleles,    // every allele copy its own: too many alleles for a table
};

// Members per population: not multiples of the four lanes.
const std::vector<int> kSizes = {6, 9, 14, 11};

std::string generated(const std::vector<MarkerKind>& kinds, std::uint64_t seed) {
  std::uint64_t state = seed;
  const auto uniform = [&state]() {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(state >> 11) / 9007199254740992.0;
  };
  std::string text;
  int individual = 0;
  for (std::size_t p = 0; p < kSizes.size(); ++p) {
    for (int i = 0; i < kSizes[p]; ++i, ++individual) {
      for (std::size_t m = 0; m < kinds.size(); ++m) {
        const MarkerKind kind = kinds[m];
        if (kind == MarkerKind::kOnePopulation && p != 0) continue;
        if (kind != MarkerKind::kManyAlleles && uniform() < 0.06) continue;
        // Each population's own frequency of the first allele.
        const double f = 0.15 + 0.7 * std::fmod(0.37 * static_cast<double>(m + 1) * static_cast<double>(p + 2), 1.0);
        int a = uniform() < f ? 0 : 1;
        int b = uniform() < f ? 0 : 1;
        switch (kind) {
          case MarkerKind::kSnp:
          case MarkerKind::kOnePopulation:
            if (a > b) std::swap(a, b);
            break;
          case MarkerKind::kSnpFlipped:
            if (a < b) std::swap(a, b);
            break;
          case MarkerKind::kThreeAlleles:
            a += uniform() < 0.3 ? 1 : 0;
            break;
          case MarkerKind::kSixAlleles:
            a += static_cast<int>(uniform() * 5.0);
            b += static_cast<int>(uniform() * 5.0);
            break;
          case MarkerKind::kMonomorphic:
            a = b = 0;
            break;
          case MarkerKind::kManyAlleles:
            a = 2 * individual;
            b = 2 * individual + 1;
            break;
          case MarkerKind::kSnpBothOrders:
            break;
        }
        char line[96];
        std::snprintf(line, sizeof line, "i%d pop%zu M%zu %d %d\n", individual, p, m, 100 + a, 100 + b);
        text += line;
      }
    }
  }
  return text;
}

std::vector<MarkerKind> snpShape(std::size_t markers) { return std::vector<MarkerKind>(markers, MarkerKind::kSnp); }

std::vector<MarkerKind> everyWidth() {
  const std::vector<MarkerKind> cycle = {
      MarkerKind::kSnp,           MarkerKind::kSnp,          MarkerKind::kSnpFlipped, MarkerKind::kSnpBothOrders,
      MarkerKind::kSnp,           MarkerKind::kThreeAlleles, MarkerKind::kSixAlleles, MarkerKind::kMonomorphic,
      MarkerKind::kOnePopulation, MarkerKind::kSnp,          MarkerKind::kSixAlleles, MarkerKind::kSnpFlipped};
  std::vector<MarkerKind> kinds;
  for (int round = 0; round < 5; ++round) kinds.insert(kinds.end(), cycle.begin(), cycle.end());
  kinds.insert(kinds.begin() + 20, MarkerKind::kManyAlleles);
  return kinds;
}

std::uint64_t bits(double x) { return std::bit_cast<std::uint64_t>(x); }

struct Case {
  const char* name;
  std::vector<MarkerKind> kinds;
  std::uint32_t stretchCodes;
  std::int32_t classes;
};

TEST(ObservedRatios, StretchSumsAreThoseOfEachTestMarkerByMarker) {
  const std::vector<Case> cases = {
      {"SNPs, one stretch, -g 2", snpShape(40), 16384, 3},
      {"SNPs, stretches of three markers, -g 4", snpShape(40), 12, 5},
      {"SNPs, a marker a stretch, -g 0", snpShape(40), 1, 1},
      {"every width, one stretch, -g 2", everyWidth(), 16384, 3},
      {"every width, stretches of 7 codes, -g 1", everyWidth(), 7, 2},
      {"every width, stretches of 40 codes, -g 4", everyWidth(), 40, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto f = analysis_test::loadFixture(generated(c.kinds, 7), c.classes);
    ASSERT_EQ(f.data.nMarkers, static_cast<std::int32_t>(c.kinds.size()));
    const ObservedLayout layout = observedLayout(f.data, c.classes, c.stretchCodes);
    ASSERT_GE(layout.stretchStart.size(), 2u);
    PureLogs logs;
    for (const std::uint32_t codes : layout.stretchCodes) logs.codes = std::max<std::size_t>(logs.codes, codes);
    logs.logs.assign(static_cast<std::size_t>(f.data.nPopulations) * logs.codes, 0.0L);
    std::vector<std::vector<double>> sums;
    for (std::int32_t g = 0; g < f.data.nPopulations; ++g) {
      for (std::int32_t gg = 0; gg < f.data.nPopulations; ++gg) {
        sums.emplace_back(f.counts.popMembers[static_cast<std::size_t>(g)].size() * static_cast<std::size_t>(c.classes),
                          0.0);
      }
    }
    ObservedScratch scratch;
    for (std::size_t stretch = 0; stretch + 1 < layout.stretchStart.size(); ++stretch) {
      for (std::int32_t p = 0; p < f.data.nPopulations; ++p) fillPureLogs(f.data, f.counts, layout, stretch, p, logs);
      for (std::int32_t g = 0; g < f.data.nPopulations; ++g) {
        for (std::int32_t gg = 0; gg < f.data.nPopulations; ++gg) {
          if (g == gg) continue;
          addObservedStretch(f.data, f.counts, layout, stretch, logs, g, gg,
                             sums[static_cast<std::size_t>(g * f.data.nPopulations + gg)], scratch);
        }
      }
    }
    std::size_t compared = 0;
    for (std::int32_t g = 0; g < f.data.nPopulations; ++g) {
      const std::vector<std::int32_t>& members = f.counts.popMembers[static_cast<std::size_t>(g)];
      for (std::int32_t gg = 0; gg < f.data.nPopulations; ++gg) {
        if (g == gg) continue;
        for (std::size_t n = 0; n < members.size(); ++n) {
          for (std::int32_t k = 0; k < c.classes; ++k) {
            const double expected = individualObservedRatio(f.data, f.counts, members[n], g, gg, k);
            const double found = sums[static_cast<std::size_t>(g * f.data.nPopulations + gg)]
                                     [n * static_cast<std::size_t>(c.classes) + static_cast<std::size_t>(k)];
            ASSERT_EQ(bits(found), bits(expected)) << "individual " << members[n] << " sample " << g << " source " << gg
                                                   << " class " << k << ": " << found << " against " << expected;
            ++compared;
          }
        }
      }
    }
    EXPECT_EQ(compared, 40u * 3u * static_cast<std::size_t>(c.classes));
  }
}

// The fixture holds the widths the cases above mean to cover.
TEST(ObservedRatios, TheMixedFixtureHoldsEveryWidth) {
  const auto f = analysis_test::loadFixture(generated(everyWidth(), 7), 1);
  std::vector<int> seen(6, 0);
  bool uncoded = false;
  for (std::int32_t m = 0; m < f.data.nMarkers; ++m) {
    const GenotypeWidth width = f.data.genotypes.width[static_cast<std::size_t>(m)];
    ++seen[static_cast<std::size_t>(width)];
    uncoded = uncoded || codeCount(width, f.data.nalleles[static_cast<std::size_t>(m)]) == 0;
  }
  EXPECT_GT(seen[static_cast<std::size_t>(GenotypeWidth::kTwoBits)], 0);
  EXPECT_GT(seen[static_cast<std::size_t>(GenotypeWidth::kTwoBitsFlipped)], 0);
  EXPECT_GT(seen[static_cast<std::size_t>(GenotypeWidth::kFourBits)], 0);
  EXPECT_GT(seen[static_cast<std::size_t>(GenotypeWidth::kOneByte)], 0);
  EXPECT_TRUE(uncoded);
}

// The rows of an analytic run: every test's ratio that of the test alone, its
// place and markers the schedule's (and those the markers of the test are),
// whatever the thread count.
TEST(ObservedRatios, RowsOfARunAreEachTestsOwnOnAnyThreadCount) {
  for (const bool snps : {true, false}) {
    SCOPED_TRACE(snps ? "SNPs" : "every width");
    const auto f = analysis_test::loadFixture(generated(snps ? snpShape(300) : everyWidth(), 11), 3);
    const TestSchedule schedule = scheduleTests(f.answers, f.data, f.counts);
    for (const std::int32_t threads : {1, 4}) {
      TaskPool pool(threads);
      const IndividualResults rows = analyticRows(f.data, f.counts, schedule, pool);
      ASSERT_EQ(rows.size(), schedule.tests.size() - schedule.firstIndividualTest);
      for (std::size_t r = 0; r < rows.size(); ++r) {
        const ScheduledTest& t = schedule.tests[schedule.firstIndividualTest + r];
        const IndividualResult& row = rows[r];
        ASSERT_EQ(row.test.individual, t.individual) << r;
        ASSERT_EQ(row.test.source, t.second) << r;
        ASSERT_EQ(row.test.generationClass, t.generationClass) << r;
        ASSERT_EQ(row.row.markers, t.markers) << r;
        // Counted from bit masks a word at a time: the 300 markers span five words.
        ASSERT_EQ(t.markers, individualTestMarkers(f.data, f.counts, t.individual, t.second)) << r;
        const double expected =
            individualObservedRatio(f.data, f.counts, t.individual, t.first, t.second, t.generationClass);
        ASSERT_EQ(bits(row.row.observedRatio), bits(expected)) << "row " << r << " on " << threads << " threads";
      }
    }
  }
}

}  // namespace
}  // namespace ostrel
