/*
 * Checks how a population map, a text file pairing samples with populations, is parsed and how bad
 * input is reported. Parsing tests hand text straight to parsePopulationMap, with "pops.txt"
 * serving only as the name shown in messages, while the last test goes through readPopulationMap
 * and real paths. Faults in the content must end in kExitFailure with file and line, and a path
 * that cannot be read in kExitUsage.
 */
#include "convert/population_map.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "convert/convert_error.h"
#include "convert/convert_test_support.h"

namespace ostrel::convert::testing {
namespace {

TEST(ConvertPopulationMap, ReadsPairsSkippingCommentsAndEmptyLines) {
  const PopulationMap map = parsePopulationMap(
      "pops.txt", "\xEF\xBB\xBF# sample population\r\n\r\nA1\tnorth\r\n  A2   north  \r\n   # a note\r\nB1 south");
  // The samples keep file order. The text also mixes a byte order mark, CRLF ends, tabs, padding,
  // an indented comment and a last line with no line end.
  EXPECT_EQ(map.samples, (std::vector<std::string>{"A1", "A2", "B1"}));
  EXPECT_EQ(map.entries.at("A2").population, "north");
  EXPECT_EQ(map.entries.at("A2").line, 4u);
  EXPECT_EQ(map.entries.at("B1").population, "south");
}

struct MapErrorCase {
  std::string label;
  std::string text;
  std::string message;

  // GoogleTest finds this friend by argument-dependent lookup and prints the label for a failing
  // case instead of the object's raw bytes.
  friend void PrintTo(const MapErrorCase& c, std::ostream* os) { *os << c.label; }
};

class ConvertPopulationMapError : public ::testing::TestWithParam<MapErrorCase> {};

TEST_P(ConvertPopulationMapError, IsADataErrorNamingTheLine) {
  expectConvertError([&] { parsePopulationMap("pops.txt", GetParam().text); }, kExitFailure, GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ConvertPopulationMapError,
    ::testing::Values(
        MapErrorCase{"one_field", "A1 north\nA2\n",
                     "pops.txt:2: the line 'A2' has 1 field; expected two, 'sample population', separated by blanks or "
                     "tabs"},
        MapErrorCase{"three_fields", "# map\nA1 north  # first lake\n",
                     "pops.txt:2: the line 'A1 north  # first lake' has 5 fields; expected two, 'sample "
                     "population', separated by blanks or tabs"},
        MapErrorCase{"sample_twice", "A1 north\nB1 south\n\nA1 south\n",
                     "pops.txt:4: sample 'A1' is named a second time (first at line 1); expected each sample once"},
        MapErrorCase{"binary", std::string("A1 north\nB1\0 south\n", 19),
                     "pops.txt:2: NUL byte in the line; expected a text file of 'sample population' lines"}),
    [](const ::testing::TestParamInfo<MapErrorCase>& test) { return test.param.label; });

TEST(ConvertPopulationMap, AFileThatCannotBeReadIsAUsageError) {
  TempDir dir;
  expectConvertError(
      [&] { readPopulationMap((dir / "absent.txt").string()); }, kExitUsage,
      "cannot read the population map '" + (dir / "absent.txt").string() + "': No such file or directory");
  // The directory exists, so this path must fail with a message of its own rather than a system
  // error text.
  expectConvertError([&] { readPopulationMap(dir.path().string()); }, kExitUsage,
                     "cannot read the population map '" + dir.path().string() +
                         "': it is a directory; expected a file of 'sample population' lines");
}

}  // namespace
}  // namespace ostrel::convert::testing
