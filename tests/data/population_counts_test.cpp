// Population membership and the allele counts the analyses sample from:
// members in order of first appearance, every typed member adding its two
// allele copies to the population of its last line.
#include "data/population_counts.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "data/genotype_fixture.h"
#include "support/program_run.h"

namespace ostrel {
namespace {

using testing::kSampleFile;
using testing::loadWithCounts;

std::vector<std::int32_t> row(const GenotypeData& d, const PopulationCounts& c, std::int32_t p, std::int32_t m) {
  const std::int32_t* start = absFreqRow(c, p, m);
  return {start, start + d.nalleles[static_cast<std::size_t>(m)]};
}

std::int32_t indcount(const PopulationCounts& c, std::int32_t p, std::int32_t m) {
  return c.indcount[popMarker(c, p, m)];
}

std::int32_t hasData(const PopulationCounts& c, std::int32_t p, std::int32_t m) {
  return c.hasData[popMarker(c, p, m)];
}

using Row = std::vector<std::int32_t>;

TEST(PopulationCounts, SampleFile) {
  PopulationCounts c;
  const GenotypeData d = loadWithCounts(kSampleFile, c);
  EXPECT_EQ(c.popSize, (Row{2, 1}));
  EXPECT_EQ(c.popMembers[0], (Row{0, 1}));
  EXPECT_EQ(c.popMembers[1], (Row{2}));
  // north: a1 (120/124, 7/7) and b2 (124/128, untyped at L2)
  EXPECT_EQ(row(d, c, 0, 0), (Row{1, 2, 1}));
  EXPECT_EQ(indcount(c, 0, 0), 2);
  EXPECT_EQ(row(d, c, 0, 1), (Row{2, 0}));
  EXPECT_EQ(indcount(c, 0, 1), 1);
  // south: c3 (120/120, 9/7)
  EXPECT_EQ(row(d, c, 1, 0), (Row{2, 0, 0}));
  EXPECT_EQ(indcount(c, 1, 0), 1);
  EXPECT_EQ(row(d, c, 1, 1), (Row{1, 1}));
  EXPECT_EQ(indcount(c, 1, 1), 1);
  EXPECT_EQ(c.hasData, (Row{1, 1, 1, 1}));
  // One row of nalleles[m] counts per population and marker, nothing more.
  EXPECT_EQ(c.absFreq.size(), 2u * 5u);
  EXPECT_EQ(c.absFreq, (Row{1, 2, 1, 2, 0, 2, 0, 0, 1, 1}));
}

// b2's last line names south: all of b2's genotypes count there, L1 included.
TEST(PopulationCounts, IndividualCountsForThePopulationOfItsLastLine) {
  PopulationCounts c;
  const GenotypeData d = loadWithCounts(kSampleFile + "b2 south L2 7 9\n", c);
  EXPECT_EQ(d.nPopulations, 2);
  EXPECT_EQ(c.popSize, (Row{1, 2}));
  EXPECT_EQ(c.popMembers[0], (Row{0}));
  EXPECT_EQ(c.popMembers[1], (Row{1, 2}));
  EXPECT_EQ(row(d, c, 0, 0), (Row{1, 1, 0}));
  EXPECT_EQ(indcount(c, 0, 0), 1);
  EXPECT_EQ(row(d, c, 0, 1), (Row{2, 0}));
  EXPECT_EQ(indcount(c, 0, 1), 1);
  EXPECT_EQ(row(d, c, 1, 0), (Row{2, 1, 1}));
  EXPECT_EQ(indcount(c, 1, 0), 2);
  EXPECT_EQ(row(d, c, 1, 1), (Row{2, 2}));
  EXPECT_EQ(indcount(c, 1, 1), 2);
  EXPECT_EQ(c.hasData, (Row{1, 1, 1, 1}));
}

// Every member of west moves to east: west keeps its index but has no members,
// no typed individuals and no data at any marker.
TEST(PopulationCounts, PopulationWhoseMembersAllMovedIsEmpty) {
  PopulationCounts c;
  const GenotypeData d = loadWithCounts(
      "a1 west L1 1 2\n"
      "a1 west L2 5 5\n"
      "b2 east L1 2 2\n"
      "a1 east L1 1 1\n",
      c);
  EXPECT_EQ(c.popSize, (Row{0, 2}));
  EXPECT_TRUE(c.popMembers[0].empty());
  EXPECT_EQ(c.popMembers[1], (Row{0, 1}));
  for (std::int32_t m = 0; m < 2; ++m) {
    EXPECT_EQ(indcount(c, 0, m), 0);
    EXPECT_EQ(hasData(c, 0, m), 0);
    EXPECT_EQ(row(d, c, 0, m), Row(static_cast<std::size_t>(d.nalleles[static_cast<std::size_t>(m)]), 0));
  }
  EXPECT_EQ(row(d, c, 1, 0), (Row{2, 2}));
  EXPECT_EQ(row(d, c, 1, 1), (Row{2}));  // a1's L2 line named west, yet counts for east
  EXPECT_EQ(indcount(c, 1, 1), 1);
}

// north has members but none typed at L3; 131 occurs only on a replaced line.
TEST(PopulationCounts, UntypedMarkerAndReplacedAlleleCountZero) {
  PopulationCounts c;
  const GenotypeData d = loadWithCounts(kSampleFile +
                                            "c3 south L3 5 6\n"
                                            "a1 north L1 131 120\n"
                                            "a1 north L1 120 124\n",
                                        c);
  ASSERT_EQ(d.nMarkers, 3);
  EXPECT_EQ(indcount(c, 0, 2), 0);
  EXPECT_EQ(hasData(c, 0, 2), 0);
  EXPECT_EQ(row(d, c, 0, 2), (Row{0, 0}));
  EXPECT_EQ(hasData(c, 1, 2), 1);
  EXPECT_EQ(row(d, c, 1, 2), (Row{1, 1}));
  // L1's alleles: 120 124 128 131; 131 keeps index 3 with no copies anywhere.
  EXPECT_EQ(row(d, c, 0, 0), (Row{1, 2, 1, 0}));
  EXPECT_EQ(row(d, c, 1, 0), (Row{2, 0, 0, 0}));
}

TEST(PopulationCounts, NoPopulationsNothingToCount) {
  PopulationCounts c;
  const GenotypeData d = loadWithCounts("% nothing but a comment\n", c);
  EXPECT_EQ(d.nPopulations, 0);
  EXPECT_TRUE(c.popSize.empty());
  EXPECT_TRUE(c.absFreq.empty());
  EXPECT_TRUE(c.indcount.empty());
}

// On real data: the counting invariants hold everywhere, and colony P17 has
// nobody typed at fca45.
TEST(PopulationCounts, NancycatsInvariants) {
  const std::filesystem::path dir = testing::sharedDataDir();
  if (dir.empty()) GTEST_SKIP() << "shared data folder absent";
  PopulationCounts c;
  const GenotypeData d = loadWithCounts(testing::readFile(dir / "nancycats.txt"), c);
  ASSERT_EQ(d.nPopulations, 17);
  EXPECT_EQ(std::accumulate(c.popSize.begin(), c.popSize.end(), 0), d.nIndividuals);
  EXPECT_EQ(c.absFreq.size(), static_cast<std::size_t>(17 * 108));
  for (std::int32_t p = 0; p < d.nPopulations; ++p) {
    for (std::int32_t m = 0; m < d.nMarkers; ++m) {
      const Row counts = row(d, c, p, m);
      EXPECT_EQ(std::accumulate(counts.begin(), counts.end(), 0), 2 * indcount(c, p, m)) << p << ' ' << m;
      EXPECT_LE(indcount(c, p, m), c.popSize[static_cast<std::size_t>(p)]);
      EXPECT_EQ(hasData(c, p, m), indcount(c, p, m) > 0 ? 1 : 0);
    }
  }
  const std::int32_t p17 = find(d.populationNames, "P17") - 1;
  const std::int32_t fca45 = find(d.markerNames, "fca45") - 1;
  EXPECT_GT(c.popSize[static_cast<std::size_t>(p17)], 0);
  EXPECT_EQ(indcount(c, p17, fca45), 0);
  EXPECT_EQ(hasData(c, p17, fca45), 0);
}

}  // namespace
}  // namespace ostrel
