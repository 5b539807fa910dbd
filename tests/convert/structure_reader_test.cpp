/*
 * Checks the reading of STRUCTURE files: text is split into lines, read under a StructureLayout,
 * and the resulting GenotypeTable compared with what the text says. The layout tables write small
 * inputs by hand and flatten the table to strings through summary, so a mismatch shows as readable
 * text. Further tests pin the notes and warnings that come with the table, and a last table pins
 * the exact message for each malformed input. Nothing is read from disk; "test.str" is only the
 * name that messages carry.
 */
#include "convert/structure_reader.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "convert/convert_error.h"
#include "convert/convert_test_support.h"

namespace ostrel::convert {
namespace {

// Takes the same two steps for every test, splitting and then reading, so line ends and blank
// lines in the literals pass through the real splitter and line numbers in messages count from the
// start of the text.
GenotypeTable readText(const std::string& text, const StructureLayout& layout) {
  return readStructure(splitTextLines("test.str", text), layout);
}

// A genotype as "a/b" with "?" for a missing allele: compact to compare in a table.
std::string show(const Genotype& genotype) {
  // Each allele is optional, so half-missing genotypes stay visible: 128 with a missing second
  // allele gives "128/?", and both missing gives "?/?".
  return genotype.first.value_or("?") + "/" + genotype.second.value_or("?");
}

// Individual "name pop g1 g2 ..." per entry, markers first.
std::vector<std::string> summary(const GenotypeTable& table) {
  // The marker line comes first even when there are no individuals, so a wrong locus name or count
  // shows up separately from wrong genotypes.
  std::vector<std::string> lines;
  std::string markers = "markers";
  for (const Marker& marker : table.markers) markers += " " + marker.name;
  lines.push_back(markers);
  for (const Individual& individual : table.individuals) {
    std::string line = individual.name + " " + individual.population;
    for (const Genotype& genotype : individual.genotypes) line += " " + show(genotype);
    lines.push_back(line);
  }
  return lines;
}

// Starts from the default layout and lets the caller change only the fields that matter to a case.
// The parameter is a plain function pointer, so the lambdas passed in must capture nothing.
StructureLayout layoutOf(void (*change)(StructureLayout&)) {
  StructureLayout layout;
  change(layout);
  return layout;
}

// A layout, a text written in it, and the lines summary must return: markers first, then one per
// individual.
struct LayoutCase {
  std::string label;
  StructureLayout layout;
  std::string text;
  std::vector<std::string> expected;

  friend void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.label; }
};

class ConvertStructureLayouts : public ::testing::TestWithParam<LayoutCase> {};

// The same two individuals written in each layout: a at pop 1 typed 120/124 at the first locus
// and missing at the second; b at pop 2 half-missing at the first and 091/95 at the second.
TEST_P(ConvertStructureLayouts, ReadTheSameGenotypes) {
  EXPECT_EQ(summary(readText(GetParam().text, GetParam().layout)), GetParam().expected);
}

// Expected wherever label and popdata are present and loci are unnamed, so loci are numbered L1,
// L2 by position. Alleles are compared as text, which is why "091" keeps its leading zero.
const std::vector<std::string> kDefaultNames{"markers L1 L2", "a 1 120/124 ?/?", "b 2 128/? 091/95"};

// Besides the layouts, the texts vary in form: two_rows mixes tabs, a CRLF end and a trailing
// blank line, and marker_names starts with a blank line and indents its names. With "0" as the
// missing value, "00" and "-0" are missing too, because the match is by number and not by
// spelling.
INSTANTIATE_TEST_SUITE_P(
    Table, ConvertStructureLayouts,
    ::testing::Values(LayoutCase{"two_rows", StructureLayout{},
                                 "a 1 120 -9\na 1 124 -9\nb\t2\t128\t091\r\nb 2 -9 95\n\n", kDefaultNames},
                      LayoutCase{"one_row", layoutOf([](StructureLayout& l) { l.oneRow = true; }),
                                 "a 1 120 124 -9 -9\nb 2 128 -9 091 95\n", kDefaultNames},
                      LayoutCase{
                          "all_extra_columns", layoutOf([](StructureLayout& l) {
                            // With all of these set, the row "a 1 0 5 7 x y 120 -9" splits into
                            // label a, popdata 1, popflag 0, locdata 5, phenotype 7, extra columns
                            // x and y, and then the alleles 120 and -9. The extra columns need not
                            // be numbers.
                            l.popFlag = true;
                            l.locData = true;
                            l.phenotype = true;
                            l.extraCols = 2;
                          }),
                          "a 1 0 5 7 x y 120 -9\na 1 0 5 7 x y 124 -9\nb 2 1 5 8 x z 128 091\nb 2 1 5 8 x z -9 95\n",
                          kDefaultNames},
                      LayoutCase{"no_label",
                                 layoutOf([](StructureLayout& l) { l.label = false; }),
                                 "1 120 -9\n1 124 -9\n2 128 091\n2 -9 95\n",
                                 {"markers L1 L2", "ind1 1 120/124 ?/?", "ind2 2 128/? 091/95"}},
                      LayoutCase{"no_popdata",
                                 layoutOf([](StructureLayout& l) { l.popData = false; }),
                                 "a 120 -9\na 124 -9\nb 128 091\nb -9 95\n",
                                 {"markers L1 L2", "a pop1 120/124 ?/?", "b pop1 128/? 091/95"}},
                      LayoutCase{"bare_one_row",
                                 layoutOf([](StructureLayout& l) {
                                   // With neither label nor popdata, each row is alleles alone:
                                   // four columns make two loci, individuals are named ind1 and
                                   // ind2 by position, and all of them fall in the one population
                                   // pop1.
                                   l.label = false;
                                   l.popData = false;
                                   l.oneRow = true;
                                 }),
                                 "120 124 -9 -9\n128 -9 091 95\n",
                                 {"markers L1 L2", "ind1 pop1 120/124 ?/?", "ind2 pop1 128/? 091/95"}},
                      LayoutCase{"marker_names",
                                 layoutOf([](StructureLayout& l) { l.markerNames = true; }),
                                 "\n  fca8   fca96\na 1 120 -9\na 1 124 -9\nb 2 128 091\nb 2 -9 95\n",
                                 {"markers fca8 fca96", "a 1 120/124 ?/?", "b 2 128/? 091/95"}},
                      LayoutCase{"other_missing_value", layoutOf([](StructureLayout& l) { l.missing = "0"; }),
                                 "a 1 120 0\na 1 124 00\nb 2 128 091\nb 2 -0 95\n", kDefaultNames},
                      // -09 is STRUCTURE's -9 read as an integer, so it is missing too.
                      LayoutCase{"missing_written_differently", StructureLayout{},
                                 "a 1 120 -09\na 1 124 -9\nb 2 128 091\nb 2 -9 95\n", kDefaultNames}),
    [](const ::testing::TestParamInfo<LayoutCase>& test) { return test.param.label; });

// The note lists the leading columns in the order they stand in a row, then the missing value, so
// a reader of the output can see how the source was interpreted.
TEST(ConvertStructure, NotesDescribeTheLayoutForTheOutputHeader) {
  StructureLayout layout;
  layout.popFlag = true;
  EXPECT_EQ(
      readText("a 1 1 120\na 1 1 124\n", layout).notes,
      (std::vector<std::string>{
          "STRUCTURE layout: two rows per individual; columns label, popdata, popflag before the loci; missing -9"}));
}

// The first trap of STRUCTURE files: a popflag column not declared is read as locus L1.
TEST(ConvertStructure, WarnsWhenTheFirstLocusLooksLikeAFlagColumn) {
  // The undeclared third column becomes L1 and reads 1/1 for both a and b, which triggers the
  // warning; the true locus has moved to L2. The file is still read, as this is a warning and not
  // an error.
  const GenotypeTable table = readText("a 1 1 120\na 1 1 124\nb 2 1 128\nb 2 1 128\n", StructureLayout{});
  EXPECT_EQ(table.warnings,
            (std::vector<std::string>{
                "locus 'L1' is 1 1 in every individual; if that column is not a locus, give --popflag"}));
  StructureLayout declared;
  declared.popFlag = true;
  // Once the flag is declared, the column of ones is no longer a locus. L1 is now 120/124 and
  // 128/128, and L2 is 5/5 and 6/6, so no locus is 1 1 throughout.
  EXPECT_TRUE(readText("a 1 1 120 5\na 1 1 124 5\nb 2 1 128 6\nb 2 1 128 6\n", declared).warnings.empty());
}

// A layout, a text that does not fit it, and the whole message expected, including the file name
// and, where there is one, the line.
struct MalformedCase {
  std::string label;
  StructureLayout layout;
  std::string text;
  std::string message;

  friend void PrintTo(const MalformedCase& c, std::ostream* os) { *os << c.label; }
};

class ConvertStructureMalformed : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(ConvertStructureMalformed, IsADataErrorNamingTheLine) {
  // Here testing:: is ostrel::convert::testing, found from the enclosing namespace; GoogleTest's
  // own names need the leading :: to be reached.
  testing::expectConvertError([&] { readText(GetParam().text, GetParam().layout); }, kExitFailure, GetParam().message);
}

// Some texts have two faults, which fixes the order of the checks: both the mispaired rows and
// too_few_loci also have an odd count of three rows, yet the label or the width is reported. The
// expected width comes from the first data row, or from the marker row if there is one: three
// names after label and popdata make 5 fields. Field numbers start at 1, so field 4 after two
// leading columns is locus L2. A text with no rows at all gives a message without a line number.
INSTANTIATE_TEST_SUITE_P(
    Table, ConvertStructureMalformed,
    ::testing::Values(
        MalformedCase{"odd_rows", StructureLayout{}, "a 1 120 124\na 1 120 124\nb 2 128 128\n\n",
                      "test.str:3: odd number of data rows (3) in the two-row layout: this row has no second row; "
                      "expected two rows per individual (give --one-row if each individual has one row)"},
        MalformedCase{"rows_of_two_individuals_paired", StructureLayout{}, "a 1 120 124\nb 1 120 124\nb 1 1 1\n",
                      "test.str:2: label 'b' differs from 'a' at line 1; expected each individual's two rows one "
                      "after the other (give --one-row if each individual has one row)"},
        MalformedCase{"popdata_differs", StructureLayout{}, "a 1 120 124\na 2 120 124\n",
                      "test.str:2: popdata '2' differs from '1' on the individual's first row at line 1; expected the "
                      "same population on both rows"},
        MalformedCase{"too_few_loci", StructureLayout{}, "a 1 120 124 130\na 1 120 124 130\nb 2 120 124\n",
                      "test.str:3: 4 fields; expected 5: label, popdata, then 3 alleles (two rows per individual)"},
        MalformedCase{"too_few_loci_one_row", layoutOf([](StructureLayout& l) {
                        // One row per individual doubles the allele columns: the first row has 3
                        // leading columns and 2 pairs, so 7 fields are expected, and the second
                        // row has 5.
                        l.oneRow = true;
                        l.popFlag = true;
                      }),
                      "a 1 0 120 124 130 130\nb 2 0 120 124\n",
                      "test.str:2: 5 fields; expected 7: label, popdata, popflag, then 2 pairs of alleles (one row per "
                      "individual)"},
        MalformedCase{"odd_allele_columns_one_row", layoutOf([](StructureLayout& l) { l.oneRow = true; }),
                      "a 1 120 124 130\n",
                      "test.str:1: 3 allele columns after label, popdata; expected an even number in the one-row "
                      "layout (two alleles per locus)"},
        MalformedCase{"no_allele_columns", layoutOf([](StructureLayout& l) { l.popFlag = true; }), "a 1 0\na 1 0\n",
                      "test.str:1: 3 fields, no room for alleles after the 3 columns label, popdata, popflag; expected "
                      "alleles to follow them"},
        MalformedCase{"allele_not_a_number", StructureLayout{}, "a 1 120 A\na 1 124 B\n",
                      "test.str:1: field 4 ('A', locus 'L2') is not a whole number; expected integer alleles after "
                      "the columns label, popdata (check --no-label, --no-popdata, --popflag, --locdata, --phenotype, "
                      "--extracols)"},
        MalformedCase{"marker_row_longer_than_data", layoutOf([](StructureLayout& l) { l.markerNames = true; }),
                      "A B C\na 1 120 124\na 1 120 124\n",
                      "test.str:2: 4 fields; expected 5: label, popdata, then 3 alleles (two rows per individual)"},
        MalformedCase{"marker_row_only", layoutOf([](StructureLayout& l) { l.markerNames = true; }), "A B\n",
                      "test.str:1: no data rows; expected rows of label, popdata, then 2 alleles (two rows per "
                      "individual)"},
        MalformedCase{"empty_with_marker_names", layoutOf([](StructureLayout& l) { l.markerNames = true; }), "\n\n",
                      "test.str: empty file; expected a first row of locus names"},
        MalformedCase{"empty", StructureLayout{}, "",
                      "test.str: no data rows; expected rows of label, popdata, then the alleles (two rows per "
                      "individual)"}),
    [](const ::testing::TestParamInfo<MalformedCase>& test) { return test.param.label; });

}  // namespace
}  // namespace ostrel::convert
