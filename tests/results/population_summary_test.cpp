// The per-population summary against figures worked out by hand on a small fixture, and its
// self-assignment against planted truth: a member of A with B's genotypes fits B.
#include "results/population_summary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "analysis/analysis_fixture.h"
#include "model/genotype_model.h"

namespace ostrel {
namespace {

// A: a1..a4, a3 untyped at L2, a4 carrying B's genotypes; B: b1..b3, all of allele 2.
const char* const kTwoPopulations =
    "a1 A L1 1 1\n"
    "a1 A L2 1 1\n"
    "a2 A L1 1 1\n"
    "a2 A L2 1 2\n"
    "a3 A L1 1 2\n"
    "a4 A L1 2 2\n"
    "a4 A L2 2 2\n"
    "b1 B L1 2 2\n"
    "b1 B L2 2 2\n"
    "b2 B L1 2 2\n"
    "b2 B L2 2 2\n"
    "b3 B L1 2 2\n"
    "b3 B L2 2 2\n";

TEST(PopulationSummary, HandWorkedFiguresOfTwoPopulations) {
  const analysis_test::Fixture fixture = analysis_test::loadFixture(kTwoPopulations, 1, 100);
  const std::vector<PopulationSummary> summaries = summarizePopulations(fixture.data, fixture.counts);
  ASSERT_EQ(summaries.size(), 2u);
  const PopulationSummary& a = summaries[0];
  EXPECT_EQ(a.members, 4);
  EXPECT_DOUBLE_EQ(a.typedMarkersMedian, 2.0);  // 1, 2, 2, 2
  EXPECT_DOUBLE_EQ(a.missingShare, 1.0 / 8.0);  // 7 of 8 genotypes
  // L1: 5 of 8 alleles are 1, n = 4: 8/7 x (1 - 34/64); L2: 3 of 6, n = 3: 6/5 x 1/2.
  EXPECT_NEAR(a.expectedHeterozygosity, (8.0 / 7.0 * 30.0 / 64.0 + 0.6) / 2.0, 1e-12);
  EXPECT_EQ(a.fitsBest, (std::vector<std::int32_t>{3, 1}));  // a4 fits B
  EXPECT_DOUBLE_EQ(a.selfAssignment, 0.75);
  const PopulationSummary& b = summaries[1];
  EXPECT_EQ(b.members, 3);
  EXPECT_DOUBLE_EQ(b.missingShare, 0.0);
  EXPECT_DOUBLE_EQ(b.expectedHeterozygosity, 0.0);
  EXPECT_EQ(b.fitsBest, (std::vector<std::int32_t>{0, 3}));
  EXPECT_DOUBLE_EQ(b.selfAssignment, 1.0);
}

// A population typed at one member per marker has no heterozygosity to estimate; one with no
// marker all populations share assigns nobody.
TEST(PopulationSummary, NoEstimateWithoutTheMembersForIt) {
  const analysis_test::Fixture fixture = analysis_test::loadFixture("x1 X L1 1 2\ny1 Y L2 1 1\ny2 Y L2 1 2\n", 1, 100);
  const std::vector<PopulationSummary> summaries = summarizePopulations(fixture.data, fixture.counts);
  ASSERT_EQ(summaries.size(), 2u);
  EXPECT_TRUE(std::isnan(summaries[0].expectedHeterozygosity));
  EXPECT_TRUE(std::isnan(summaries[0].selfAssignment));
  EXPECT_TRUE(std::isnan(summaries[1].selfAssignment));
  EXPECT_DOUBLE_EQ(summaries[0].missingShare, 0.5);
  EXPECT_NEAR(summaries[1].expectedHeterozygosity, 4.0 / 3.0 * (1.0 - (9.0 + 1.0) / 16.0), 1e-12);
}

// Four populations of drifted frequencies at markers of two, three and six alleles (so two-bit,
// four-bit and byte-wide cells), 5 % missing, and every fifth member drawn from the next
// population's frequencies, so that who fits best turns on the sums.
std::string driftedMembers() {
  std::uint64_t state = 99;
  const auto uniform = [&state]() {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(state >> 11) / 9007199254740992.0;
  };
  std::string text;
  for (int p = 0; p < 4; ++p) {
    for (int i = 0; i < 13; ++i) {
      const int from = i % 5 == 4 ? (p + 1) % 4 : p;
      for (int m = 0; m < 150; ++m) {
        if (uniform() < 0.05) continue;
        const int alleles = m % 7 == 3 ? 6 : m % 5 == 1 ? 3 : 2;
        const double shift = 0.1 + 0.8 * std::fmod(0.61 * (m + 1) * (from + 1), 1.0);
        const auto draw = [&] {
          const double u = uniform();
          return u < shift ? 0 : 1 + static_cast<int>((u - shift) / (1.0 - shift) * (alleles - 1) * 0.999);
        };
        char line[64];
        std::snprintf(line, sizeof line, "p%di%d P%d M%d %d %d\n", p, i, p, m, 10 + draw(), 10 + draw());
        text += line;
      }
    }
  }
  return text;
}

// The fits summed by tables of codes a stretch at a time, on one thread or several, are the
// plain sums genotype by genotype: the same populations fit every member best.
TEST(PopulationSummary, FitsFromTablesAreThoseGenotypeByGenotypeOnAnyThreadCount) {
  const analysis_test::Fixture f = analysis_test::loadFixture(driftedMembers(), 1, 100);
  const GenotypeData& data = f.data;
  const std::int32_t populations = data.nPopulations;
  std::vector<std::vector<std::int32_t>> fitsBest(static_cast<std::size_t>(populations),
                                                  std::vector<std::int32_t>(static_cast<std::size_t>(populations), 0));
  for (std::int32_t p = 0; p < populations; ++p) {
    for (const std::int32_t i : f.counts.popMembers[static_cast<std::size_t>(p)]) {
      std::vector<long double> fit(static_cast<std::size_t>(populations), 0.0L);
      for (std::int32_t m = 0; m < data.nMarkers; ++m) {
        bool common = true;
        for (std::int32_t q = 0; q < populations; ++q) common = common && f.counts.hasData[popMarker(f.counts, q, m)];
        if (!common || !isTyped(data, i, m)) continue;
        for (std::int32_t q = 0; q < populations; ++q) {
          fit[static_cast<std::size_t>(q)] += std::log(static_cast<long double>(genotypeProbPure(
              genotypeAt(data, i, m), absFreqRow(f.counts, q, m), f.counts.indcount[popMarker(f.counts, q, m)],
              data.nalleles[static_cast<std::size_t>(m)])));
        }
      }
      ++fitsBest[static_cast<std::size_t>(p)]
                [static_cast<std::size_t>(std::max_element(fit.begin(), fit.end()) - fit.begin())];
    }
  }
  // The fixture holds members that fit elsewhere, so the check can fail.
  EXPECT_GT(fitsBest[0][1] + fitsBest[1][2] + fitsBest[2][3] + fitsBest[3][0], 0);
  for (const std::int32_t threads : {1, 3}) {
    const std::vector<PopulationSummary> summaries = summarizePopulations(data, f.counts, threads);
    ASSERT_EQ(summaries.size(), static_cast<std::size_t>(populations));
    for (std::int32_t p = 0; p < populations; ++p) {
      EXPECT_EQ(summaries[static_cast<std::size_t>(p)].fitsBest, fitsBest[static_cast<std::size_t>(p)])
          << "population " << p << ", " << threads << " threads";
      EXPECT_NEAR(summaries[static_cast<std::size_t>(p)].missingShare, 0.05, 0.03);
    }
  }
}

}  // namespace
}  // namespace ostrel
