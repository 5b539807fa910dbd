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
  table.individuals = {
      Individual{"a", "p1", 5, {Genotype{"09", "04"}, Genotype{std::nullopt, std::nullopt}}},
      Individual{"b", "p1", 6, {Genotype{std::nullopt, "12"}, Genotype{"091", "091"}}},
      Individual{"c", "p2", 7, {Genotype{std::nullopt, std::nullopt}, Genotype{"10", std::nullopt}}},
  };
  return table;
}

TEST(ConvertWriter, WritesHeaderThenOneLinePerTypedGenotype) {
  const OstrelData data = renderOstrelData(smallTable(), "cats.gen");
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
  EXPECT_EQ(counts.genotypesHalfMissing, 2u);
  EXPECT_EQ(counts.firstUntypedIndividual, "c");
}

// ostrel reads lines in pieces of 255 characters: a longer comment would spill into a data line.
TEST(ConvertWriter, HeaderLinesStayOneCommentLineOfAtMost255Characters) {
  GenotypeTable table = smallTable();
  table.notes = {"title with\ta tab and " + std::string(300, 'x'),
                 "caf\xC3\xA9" + std::string(247, 'y') + "\xC3\xA9\xC3\xA9"};
  const OstrelData data = renderOstrelData(table, "cats.gen");
  std::size_t start = 0;
  for (std::size_t end = data.text.find('\n'); end != std::string::npos; end = data.text.find('\n', start)) {
    const std::string line = data.text.substr(start, end - start);
    EXPECT_LE(line.size(), kMaxOstrelLineLength) << line;
    EXPECT_EQ(line.find('\t'), std::string::npos) << line;
    // Never half of a two-byte UTF-8 character at the cut (247 'y' put the cut inside an é).
    if (!line.empty()) {
      EXPECT_NE(static_cast<unsigned char>(line.back()), 0xC3u) << line;
    }
    start = end + 1;
  }
  EXPECT_NE(data.text.find("% title with a tab and xxx"), std::string::npos);
}

TEST(ConvertWriter, DataLineLongerThanOstrelReadsIsADataErrorNamingTheIndividualsLine) {
  GenotypeTable table = smallTable();
  table.individuals[1].name = std::string(250, 'n');
  testing::expectConvertError(
      [&] { renderOstrelData(table, "cats.gen"); }, ExitStatus::badData,
      "cats.gen:6: the ostrel line for individual '" + std::string(250, 'n') +
          "' at marker 'fca96' would have 267 characters; expected names short enough for ostrel's lines of at "
          "most 255");
}

}  // namespace
}  // namespace ostrel::convert
