// The tests read converted files back with splitDataFile; it must take a line
// apart exactly as the loader does, or a test could pass on a file that ostrel
// reads differently.
#include "support/data_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/genotype_fixture.h"

namespace ostrel::testing {
namespace {

// Blanks and tabs separate fields; a vertical tab, a form feed and a carriage
// return inside a line do not. Comment lines, empty lines and a lone last
// character are skipped; a line of four fields is short; a sixth field is
// ignored; CR LF ends a line.
const std::string kAwkwardFile =
    "% comment a b c d e\n"
    "a1\tnorth  L1 \t 120 124\r\n"
    "\n"
    "\r\n"
    "b2 north L1 120\n"
    "b2 north L1 124 128 extra\n"
    "c3\vx south L1 120 120\n"
    "d4 south L1 120\f 124\n"
    "e5 south L1 120 124\r\r\n"
    " % south L1 120 124\n"
    "f6 south L1 128 124\r";

TEST(DataLines, SplitLikeTheLoaderWordForWord) {
  const DataFileLines lines = splitDataFile(kAwkwardFile);
  const std::vector<DataLine> expected = {{"a1", "north", "L1", "120", "124"},    {"b2", "north", "L1", "124", "128"},
                                          {"c3\vx", "south", "L1", "120", "120"}, {"d4", "south", "L1", "120\f", "124"},
                                          {"e5", "south", "L1", "120", "124\r"},  {"%", "south", "L1", "120", "124"},
                                          {"f6", "south", "L1", "128", "124\r"}};
  EXPECT_EQ(lines.data, expected);
  EXPECT_EQ(lines.shortLines, 1);
}

TEST(DataLines, AgreeWithWhatTheLoaderStores) {
  const DataFileLines lines = splitDataFile(kAwkwardFile);
  const GenotypeData data = loadFromFile(kAwkwardFile);
  EXPECT_EQ(data.shortLineCount, lines.shortLines);
  ASSERT_EQ(data.nIndividuals, static_cast<std::int32_t>(lines.data.size()));
  for (const DataLine& line : lines.data) {
    SCOPED_TRACE(line.individual);
    const std::int32_t individual = find(data.individualNames, line.individual);
    const std::int32_t population = find(data.populationNames, line.population);
    const std::int32_t marker = find(data.markerNames, line.marker);
    ASSERT_GT(individual, 0);
    ASSERT_GT(population, 0);
    ASSERT_GT(marker, 0);
    EXPECT_EQ(data.popOf[static_cast<std::size_t>(individual - 1)], population - 1);
    ASSERT_TRUE(isTyped(data, individual - 1, marker - 1));
    const Genotype genotype = genotypeAt(data, individual - 1, marker - 1);
    const NameTable& alleles = data.alleleNames[static_cast<std::size_t>(marker - 1)];
    EXPECT_STREQ(nameOf(alleles, genotype.a + 1), line.first.c_str());
    EXPECT_STREQ(nameOf(alleles, genotype.b + 1), line.second.c_str());
  }
}

}  // namespace
}  // namespace ostrel::testing
