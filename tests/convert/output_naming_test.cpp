/*
 * Checks applyOstrelNaming, which edits the names of a GenotypeTable in place so that they suit
 * ostrel's input, and returns counts of what it changed. Individuals are repaired without asking:
 * blanks become underscores and repeats get a number. Marker names are refused with an error
 * unless the last argument allows renaming. Small builders make tables holding just the names a
 * test needs, and readers pull the names back out for comparison with the tables of cases.
 */
#include "convert/output_naming.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "convert/convert_error.h"
#include "convert/convert_test_support.h"

namespace ostrel::convert {
namespace {

// The one marker, L1, already has an acceptable name, so calls that forbid marker renaming still
// succeed. Each individual carries one genotype to match that one marker.
GenotypeTable tableOfIndividuals(const std::vector<std::string>& names, const std::string& population = "p") {
  GenotypeTable table;
  table.markers.push_back(Marker{"L1", 2});
  for (std::size_t k = 0; k < names.size(); ++k) {
    table.individuals.push_back(Individual{names[k], population, k + 5, {Genotype{"1", "2"}}});
  }
  return table;
}

std::vector<std::string> individualNames(const GenotypeTable& table) {
  std::vector<std::string> names;
  for (const Individual& individual : table.individuals) names.push_back(individual.name);
  return names;
}

GenotypeTable tableOfMarkers(const std::vector<std::string>& names) {
  GenotypeTable table;
  for (std::size_t k = 0; k < names.size(); ++k) table.markers.push_back(Marker{names[k], k + 2});
  return table;
}

std::vector<std::string> markerNames(const GenotypeTable& table) {
  std::vector<std::string> names;
  for (const Marker& marker : table.markers) names.push_back(marker.name);
  return names;
}

struct IndividualCase {
  // The label doubles as the test's name suffix, so it must be unique within the table and use
  // only letters, digits and underscores.
  std::string label;
  std::vector<std::string> names;
  std::vector<std::string> expected;
  // Counts only names that were given a number to make them unique; replaced blanks and a
  // filled-in empty name leave it at 0.
  std::size_t renamed;

  friend void PrintTo(const IndividualCase& c, std::ostream* os) { *os << c.label; }
};

class ConvertNamingIndividuals : public ::testing::TestWithParam<IndividualCase> {};

TEST_P(ConvertNamingIndividuals, BecomeUniqueAndBlankFree) {
  GenotypeTable table = tableOfIndividuals(GetParam().names);
  const NamingCounts counts = applyOstrelNaming(table, "f", false);
  EXPECT_EQ(individualNames(table), GetParam().expected);
  EXPECT_EQ(counts.individualsRenamed, GetParam().renamed);
}

// In the second case the three "1"s become 1, 1_2 and 1_3 and the second "2" becomes 2_2, which
// makes three renamed. In the third case the second "1" passes over 1_2, which the third
// individual owns, and takes 1_3; the last takes 1_4. An empty name is filled from its position
// counted from 1, so the second individual becomes ind2.
INSTANTIATE_TEST_SUITE_P(
    Table, ConvertNamingIndividuals,
    ::testing::Values(
        IndividualCase{"distinct_names_stay", {"a", "b", "c"}, {"a", "b", "c"}, 0},
        IndividualCase{"repeats_numbered_in_order", {"1", "1", "2", "1", "2"}, {"1", "1_2", "2", "1_3", "2_2"}, 3},
        // A made-up name never takes one that a later individual of the file really has.
        IndividualCase{"suffix_skips_names_in_the_file", {"1", "1", "1_2", "1"}, {"1", "1_3", "1_2", "1_4"}, 2},
        IndividualCase{"blanks_become_underscores", {"cat 1", "cat\t2", " x "}, {"cat_1", "cat_2", "_x_"}, 0},
        // A VCF header can name a sample across a line break, which would end ostrel's line.
        IndividualCase{"line_breaks_become_underscores", {"a\nb", "c\r\n"}, {"a_b", "c__"}, 0},
        // After blanks are replaced, "a b" and "a_b" are the same name: the later one is numbered.
        IndividualCase{"blank_replacement_can_make_repeats", {"a b", "a_b"}, {"a_b", "a_b_2"}, 1},
        // ostrel skips any line that begins with '%': such an individual would vanish.
        IndividualCase{"leading_percent", {"%x", "y%"}, {"_x", "y%"}, 0},
        IndividualCase{"empty_name_gets_its_position", {"a", "", "b"}, {"a", "ind2", "b"}, 0}),
    [](const ::testing::TestParamInfo<IndividualCase>& test) { return test.param.label; });

TEST(ConvertNaming, PopulationNamesLoseBlanksCountedOncePerPopulation) {
  GenotypeTable table = tableOfIndividuals({"a", "b"}, "North shore");
  table.individuals.push_back(Individual{"c", "South", 9, {Genotype{"1", "1"}}});
  const NamingCounts counts = applyOstrelNaming(table, "f", false);
  EXPECT_EQ(table.individuals[0].population, "North_shore");
  EXPECT_EQ(table.individuals[1].population, "North_shore");
  EXPECT_EQ(table.individuals[2].population, "South");
  // Two individuals carry "North shore", yet it counts once. "South" and the names a, b and c need
  // no change and add nothing.
  EXPECT_EQ(counts.namesMadeBlankFree, 1u);
}

// Each case runs the same names twice, once expecting the refusal and once expecting the mapped
// names.
struct MarkerCase {
  std::string label;
  std::vector<std::string> names;
  std::string refusal;               // the message without --rename-markers
  std::vector<std::string> renamed;  // the names with --rename-markers

  friend void PrintTo(const MarkerCase& c, std::ostream* os) { *os << c.label; }
};

class ConvertNamingMarkers : public ::testing::TestWithParam<MarkerCase> {};

TEST_P(ConvertNamingMarkers, AreRefusedOrMapped) {
  GenotypeTable refused = tableOfMarkers(GetParam().names);
  // The status is kExitFailure rather than kExitUsage, because the fault lies in the input file
  // and not in the command line.
  testing::expectConvertError([&] { applyOstrelNaming(refused, "loci.gen", false); }, kExitFailure, GetParam().refusal);
  // A fresh table, so the second call starts from the original names whatever the refused call did
  // to the first one.
  GenotypeTable mapped = tableOfMarkers(GetParam().names);
  applyOstrelNaming(mapped, "loci.gen", true);
  EXPECT_EQ(markerNames(mapped), GetParam().renamed);
}

// Shared by the blank, tab and '*' refusals; a repeated name has its own advice, since mapping
// characters would not cure it.
const std::string kHint =
    "; expected marker names without blanks, tabs or '*' (give one locus name per line or separate them by commas, or "
    "map these characters to '_' with --rename-markers)";

INSTANTIATE_TEST_SUITE_P(
    Table, ConvertNamingMarkers,
    ::testing::Values(
        MarkerCase{"blank",
                   {"fca8", "Locus 2"},
                   "loci.gen:3: marker name 'Locus 2' contains a blank" + kHint,
                   {"fca8", "Locus_2"}},
        MarkerCase{"tab", {"a\tb"}, "loci.gen:2: marker name 'a\tb' contains a tab" + kHint, {"a_b"}},
        MarkerCase{"star", {"fca*8"}, "loci.gen:2: marker name 'fca*8' contains a '*'" + kHint, {"fca_8"}},
        MarkerCase{"named_twice",
                   {"A", "B", "A"},
                   "loci.gen:4: marker name 'A' is given twice (first at line 2); expected each locus named once (or "
                   "give --rename-markers to number repeats)",
                   {"A", "B", "A_2"}},
        // The name that needed no change keeps it, wherever it stands.
        MarkerCase{"mapped_name_meets_a_real_one",
                   {"A B", "A_B"},
                   "loci.gen:2: marker name 'A B' contains a blank" + kHint,
                   {"A_B_2", "A_B"}}),
    [](const ::testing::TestParamInfo<MarkerCase>& test) { return test.param.label; });

}  // namespace
}  // namespace ostrel::convert
