// The data listing of the report: every typed genotype, population by
// population, member by member, marker by marker, names cut to 7 characters.
#include "data/data_listing.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "data/genotype_fixture.h"

namespace ostrel {
namespace {

using testing::kSampleFile;
using testing::loadWithCounts;

const std::string kHeading = "\n Data: \n\n        Pop        Ind     Marker             Genotype \n";

std::string listing(const std::string& content, bool listData) {
  PopulationCounts counts;
  const GenotypeData data = loadWithCounts(content, counts);
  std::FILE* report = std::tmpfile();
  if (report == nullptr) return "<no temporary file>";
  writeDataListing(data, counts, report, listData);
  std::string text;
  std::rewind(report);
  for (int c = std::fgetc(report); c != EOF; c = std::fgetc(report)) text.push_back(static_cast<char>(c));
  std::fclose(report);
  return text;
}

TEST(DataListing, SampleFileFiveRows) {
  EXPECT_EQ(listing(kSampleFile, true), kHeading +
                                            "       north         a1         L1        120        124\n"
                                            "       north         a1         L2          7          7\n"
                                            "       north         b2         L1        124        128\n"
                                            "       south         c3         L1        120        120\n"
                                            "       south         c3         L2          9          7\n");
}

TEST(DataListing, WritesNothingUnlessAsked) { EXPECT_EQ(listing(kSampleFile, false), ""); }

// Every field shows at most its first 7 characters; the tables keep the whole names.
TEST(DataListing, NamesAreCutToSevenCharacters) {
  EXPECT_EQ(listing("individual12 northwestern microsat1 1234567890 abcdefgh\n", true),
            kHeading + "     northwe    individ    microsa    1234567    abcdefg\n");
}

// Rows follow the numbering, not the lines: populations, members and markers
// by first appearance (p2 and M2 come first); the emptied population west
// has no rows; an untyped marker gives no row.
TEST(DataListing, RowsFollowFirstAppearanceAndSkipEmptyPopulations) {
  EXPECT_EQ(listing("b1 p2 M2 3 4\n"
                    "w1 west M1 9 9\n"
                    "a1 p1 M1 1 2\n"
                    "b1 p2 M1 2 1\n"
                    "c1 p2 M2 4 4\n"
                    "w1 p1 M2 3 3\n",
                    1),
            kHeading +
                "          p2         b1         M2          3          4\n"
                "          p2         b1         M1          2          1\n"
                "          p2         c1         M2          4          4\n"
                "          p1         w1         M2          3          3\n"
                "          p1         w1         M1          9          9\n"
                "          p1         a1         M1          1          2\n");
}

}  // namespace
}  // namespace ostrel
