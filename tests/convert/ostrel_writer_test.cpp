/*
 * Builds a small genotype table by hand, renders it with renderOstrelData and compares the
 * resulting text and counts. No reader takes part, so a failure points to the writer or the table
 * itself. Each test gets its own copy of the table and changes one part of it where needed.
 */
#include "convert/ostrel_writer.h"

#include <gtest/gtest.h>

#include <string>

#include "convert/convert_error.h"
#include "convert/convert_test_support.h"
#include "convert/version.h"

namespace ostrel::convert {
namespace {

GenotypeTable smallTable() {
  GenotypeTable table;
  table.format = "GENEPOP";
  table.notes = {"GENEPOP title: two cats"};
  table.markers = {Marker{"fca8", 2}, Marker{"fca96", 3}};
  // Three individuals by two markers give six genotypes, two of each kind: complete, wholly
  // missing and with one allele missing.
  table.individuals = {
      Individual{"a", "p1", 5, {Genotype{"09", "04"}, Genotype{std::nullopt, std::nullopt}}},
      Individual{"b", "p1", 6, {Genotype{std::nullopt, "12"}, Genotype{"091", "091"}}},
      Individual{"c", "p2", 7, {Genotype{std::nullopt, std::nullopt}, Genotype{"10", std::nullopt}}},
  };
  return table;
}

TEST(ConvertWriter, WritesHeaderThenOneLinePerTypedGenotype) {
  const OstrelData data = renderOstrelData(smallTable(), "cats.gen");
  // A genotype with one allele missing gets no line either, as b at fca8 shows. Alleles keep their
  // order, 09 before 04.
  EXPECT_EQ(data.text, "% converted by ostrel-convert " + std::string(converterVersion()) +
                           " from cats.gen (GENEPOP)\n"
                           "% GENEPOP title: two cats\n"
                           "% fields: individual population marker allele1 allele2; missing genotypes have no line\n"
                           "a p1 fca8 09 04\n"
                           "b p1 fca96 091 091\n");
  const ConversionCounts& counts = data.counts;
  EXPECT_EQ(counts.individualsRead, 3u);
  EXPECT_EQ(counts.individualsWritten, 2u);
  EXPECT_EQ(counts.populationsWritten, 1u);  // c, the only member of p2, has no line
  EXPECT_EQ(counts.markers, 2u);
  EXPECT_EQ(counts.genotypesWritten, 2u);
  EXPECT_EQ(counts.genotypesMissing, 2u);
  // These are b at fca8 and c at fca96. The three genotype counts add up to the table's six.
  EXPECT_EQ(counts.genotypesHalfMissing, 2u);
  EXPECT_EQ(counts.firstUntypedIndividual, "c");
}

// A title with a tab or line end must stay one comment line: anything after a line end would be
// read by ostrel as data. Long lines are fine: ostrel reads lines of any length whole.
TEST(ConvertWriter, HeaderLinesStayOneCommentLine) {
  GenotypeTable table = smallTable();
  // Each control character becomes one blank, so the tab gives one and the CR LF pair gives two in
  // the expected text.
  table.notes = {"title with\ta tab, a\r\nline end and " + std::string(300, 'x')};
  const OstrelData data = renderOstrelData(table, "cats.gen");
  EXPECT_EQ(data.text, "% converted by ostrel-convert " + std::string(converterVersion()) +
                           " from cats.gen (GENEPOP)\n"
                           "% title with a tab, a  line end and " +
                           std::string(300, 'x') +
                           "\n"
                           "% fields: individual population marker allele1 allele2; missing genotypes have no line\n"
                           "a p1 fca8 09 04\n"
                           "b p1 fca96 091 091\n");
}

TEST(ConvertWriter, LongNamesGiveOneWholeLine) {
  GenotypeTable table = smallTable();
  table.individuals[1].name = std::string(250, 'n');
  const OstrelData data = renderOstrelData(table, "cats.gen");
  // The line ends on both sides of the searched text prove that the name and the alleles share one
  // line.
  EXPECT_NE(data.text.find("\n" + std::string(250, 'n') + " p1 fca96 091 091\n"), std::string::npos);
}

}  // namespace
}  // namespace ostrel::convert
