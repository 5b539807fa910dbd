/*
 * Feeds small GENEPOP texts to the reader as strings and checks the table it builds or the error
 * it raises. Texts pass through readText, which splits them into lines under the name test.gen, so
 * the expected messages begin with that name. Single tests cover locus names, allele codes and Pop
 * lines; two parameterized suites then run one body over a table of cases, for the population
 * naming rules and for malformed files. No state is shared between tests.
 */
#include "convert/genepop_reader.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "convert/convert_error.h"
#include "convert/convert_test_support.h"
#include "formats/genepop_shape.h"

namespace ostrel::convert {
namespace {

// The default rule is popLine, so tests that do not care about population names leave the argument
// out.
GenotypeTable readText(const std::string& text, PopulationNaming naming = PopulationNaming::popLine) {
  return readGenepop(splitTextLines("test.gen", text), naming);
}

std::vector<std::string> markerNames(const GenotypeTable& table) {
  std::vector<std::string> names;
  for (const Marker& marker : table.markers) names.push_back(marker.name);
  return names;
}

std::vector<std::string> populations(const GenotypeTable& table) {
  std::vector<std::string> names;
  for (const Individual& individual : table.individuals) names.push_back(individual.population);
  return names;
}

using Allele = std::optional<std::string>;

TEST(ConvertGenepop, LocusNamesOnePerLineOrCommaSeparatedGiveTheSameMarkers) {
  // Lines end in CR LF, so a carriage return left behind would show up in the last locus name and
  // in the title note.
  const std::string body = "Pop\r\nx, 0101 0202 0303\r\n";
  const GenotypeTable perLine = readText("Title\r\nfca8\r\nfca23\r\nfca43\r\n" + body);
  const GenotypeTable oneLine = readText("Title\r\nfca8, fca23,fca43\r\n" + body);
  // The blank line and the comma after fca43 must add no marker with an empty name.
  const GenotypeTable mixed = readText("Title\r\nfca8, fca23\r\n\r\nfca43,\r\n" + body);
  const std::vector<std::string> expected{"fca8", "fca23", "fca43"};
  EXPECT_EQ(markerNames(perLine), expected);
  EXPECT_EQ(markerNames(oneLine), expected);
  EXPECT_EQ(markerNames(mixed), expected);
  EXPECT_EQ(perLine.markers[2].line, 4u);
  EXPECT_EQ(perLine.notes, (std::vector<std::string>{"GENEPOP title: Title"}));
}

TEST(ConvertGenepop, AllelesKeepTheirCodesTheirOrderAndTheirMissingMarks) {
  // Runs of blanks or tabs separate genotypes, and none is needed after the comma, as in 'ind
  // 2,1200'.
  const GenotypeTable table = readText(
      "t\nA\nB\nC\nPOP\n"
      "ind 1 ,  0904\t0000  0012\n"
      "ind 2,1200 0101 0909\n");
  // ASSERT ends the test when the count is wrong, since the indexing below would then reach past
  // the end of the vector.
  ASSERT_EQ(table.individuals.size(), 2u);
  const Individual& first = table.individuals[0];
  EXPECT_EQ(first.name, "ind 1");  // blanks are dealt with by the naming step, not the reader
  EXPECT_EQ(first.line, 6u);
  EXPECT_EQ(first.genotypes[0].first, Allele("09"));  // the order written, not sorted
  EXPECT_EQ(first.genotypes[0].second, Allele("04"));
  EXPECT_EQ(first.genotypes[1].first, std::nullopt);
  EXPECT_EQ(first.genotypes[1].second, std::nullopt);
  // Each half is judged on its own: 0012 gives a missing first allele and 12 as the second, while
  // 1200 below gives the reverse.
  EXPECT_EQ(first.genotypes[2].first, std::nullopt);
  EXPECT_EQ(first.genotypes[2].second, Allele("12"));
  EXPECT_EQ(table.individuals[1].genotypes[0].first, Allele("12"));
  EXPECT_EQ(table.individuals[1].genotypes[0].second, std::nullopt);
}

TEST(ConvertGenepop, SixDigitGenotypesKeepLeadingZeros) {
  // Six digits split into three and three: 091105 gives 091 and 105. Alleles are compared as text,
  // so 91 would not match 091.
  const GenotypeTable table = readText("t\nfca96\nPop\na, 091105\nb, 000091\n");
  EXPECT_EQ(table.individuals[0].genotypes[0].first, Allele("091"));
  EXPECT_EQ(table.individuals[0].genotypes[0].second, Allele("105"));
  EXPECT_EQ(table.individuals[1].genotypes[0].first, std::nullopt);
  EXPECT_EQ(table.individuals[1].genotypes[0].second, Allele("091"));
}

TEST(ConvertGenepop, AnIndividualNamedPopIsNoPopLine) {
  EXPECT_TRUE(isGenepopPopLine("  pop  "));
  EXPECT_TRUE(isGenepopPopLine("POP"));
  EXPECT_TRUE(isGenepopPopLine("Pop\tNorth"));
  // The comma decides: with one, the line is an individual even though it starts with the word
  // Pop.
  EXPECT_FALSE(isGenepopPopLine("Pop 3, 0101"));
  EXPECT_FALSE(isGenepopPopLine("Population"));
  EXPECT_FALSE(isGenepopPopLine("popA"));
  const GenotypeTable table = readText("t\nL\nPop\nPop 3, 0101\n");
  ASSERT_EQ(table.individuals.size(), 1u);
  EXPECT_EQ(table.individuals[0].name, "Pop 3");
}

struct NamingCase {
  std::string label;
  PopulationNaming naming;
  std::vector<std::string> populations;

  // GoogleTest finds this function through the argument's type and prints the label in place of
  // the object's raw bytes.
  friend void PrintTo(const NamingCase& c, std::ostream* os) { *os << c.label; }
};

class ConvertGenepopPopulationNames : public ::testing::TestWithParam<NamingCase> {};

// Three blocks: one named on its Pop line, one bare, and a bare one that follows an empty block
// (blocks are numbered in file order, empty ones included, so pop numbers match the file).
TEST_P(ConvertGenepopPopulationNames, FollowTheChosenRule) {
  const std::string text =
      "title\nL1\n"
      "Pop North shore\nn1, 0101\nn2, 0102\n"
      "pop\ns1, 0202\ns2, 0202\ns3, 0101\n"
      "POP\n"
      "Pop\nw1, 0303\n";
  EXPECT_EQ(populations(readText(text, GetParam().naming)), GetParam().populations);
}

// The blocks hold two, three, no and one individuals, so each expected list has six entries. Under
// the other two rules the name on the Pop line is ignored, and w1, alone in its block, is both
// first and last.
INSTANTIATE_TEST_SUITE_P(
    Table, ConvertGenepopPopulationNames,
    ::testing::Values(NamingCase{"pop_line",
                                 PopulationNaming::popLine,
                                 {"North shore", "North shore", "pop2", "pop2", "pop2", "pop4"}},
                      NamingCase{"first", PopulationNaming::firstIndividual, {"n1", "n1", "s1", "s1", "s1", "w1"}},
                      NamingCase{"last", PopulationNaming::lastIndividual, {"n2", "n2", "s3", "s3", "s3", "w1"}}),
    [](const ::testing::TestParamInfo<NamingCase>& test) { return test.param.label; });

// The expected message starts with test.gen and, except for the empty file, the line at fault.
struct MalformedCase {
  std::string label;
  std::string text;
  std::string message;

  friend void PrintTo(const MalformedCase& c, std::ostream* os) { *os << c.label; }
};

class ConvertGenepopMalformed : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(ConvertGenepopMalformed, IsADataErrorNamingTheLine) {
  testing::expectConvertError([&] { readText(GetParam().text); }, kExitFailure, GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ConvertGenepopMalformed,
    ::testing::Values(
        MalformedCase{"empty_file", "",
                      "test.gen: empty file; expected a GENEPOP title line, locus names and 'Pop' lines"},
        MalformedCase{"no_pop_line", "title\nA\nB\nx, 0101 0202\n",
                      "test.gen:4: end of file without a 'Pop' line; expected the locus names after the title, then a "
                      "line 'Pop' before each population"},
        MalformedCase{"no_loci", "title\n\nPop\nx, 0101\n",
                      "test.gen:3: 'Pop' line before any locus name; expected the locus names from line 2 on, one per "
                      "line or separated by commas"},
        MalformedCase{"five_digits", "title\nA\nB\nPop\nx, 0101 01020\n",
                      "test.gen:5: genotype '01020' at locus 'B' has 5 digits; expected 4 or 6 digits (2 or 3 per "
                      "allele)"},
        MalformedCase{"haploid_two_digits", "title\nA\nB\nPop\nx, 0101 0102\ny, 01 02\n",
                      "test.gen:6: haploid genotype '01' at locus 'A' (2 digits); ostrel needs diploid genotypes of 4 "
                      "or 6 digits"},
        MalformedCase{"haploid_three_digits", "title\nA\nPop\nx, 120\n",
                      "test.gen:4: haploid genotype '120' at locus 'A' (3 digits); ostrel needs diploid genotypes of 4 "
                      "or 6 digits"},
        MalformedCase{"too_few_loci", "title\nA\nB\nC\nPop\nx, 0101 0202 0303\ny, 0101 0202\n",
                      "test.gen:7: found 2 genotypes for individual 'y'; expected 3, one per locus named in lines 2-4"},
        MalformedCase{"too_many_loci", "title\nA, B\nPop\nx, 0101 0202 0303\n",
                      "test.gen:4: found 3 genotypes for individual 'x'; expected 2, one per locus named in line 2"},
        MalformedCase{"not_digits", "title\nA\nPop\nx, 01a1\n",
                      "test.gen:4: genotype '01a1' at locus 'A' is not a number; expected 4 or 6 digits (2 or 3 per "
                      "allele, 0 for missing)"},
        MalformedCase{"no_comma", "title\nA\nPop\nx 0101\n",
                      "test.gen:4: expected an individual as 'name, genotypes' or a 'Pop' line; found no comma in 'x "
                      "0101'"},
        MalformedCase{"mixed_widths", "title\nA\nB\nPop\nx, 0101 0202\ny, 0101 001002\n",
                      "test.gen:6: genotype '001002' at locus 'B' has 6 digits, but the genotypes before it have 4 "
                      "(first at line 5); expected the same number of digits throughout the file"}),
    [](const ::testing::TestParamInfo<MalformedCase>& test) { return test.param.label; });

}  // namespace
}  // namespace ostrel::convert
