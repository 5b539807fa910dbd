// The per-population summary against figures worked out by hand on a small fixture, and its
// self-assignment against planted truth: a member of A with B's genotypes fits B.
#include "results/population_summary.h"

#include <gtest/gtest.h>

#include <cmath>

#include "analysis/analysis_fixture.h"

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

}  // namespace
}  // namespace ostrel
