/*
 * Checks that GENEPOP and STRUCTURE are told apart by content alone, without reading files. Each
 * text is split into lines under the source name "in" and handed to detectFormat, which returns a
 * format or throws a ConvertError. One table holds texts with a clear answer, the other texts that
 * fit neither format. The code sits outside the nested testing namespace, so `testing::` reaches
 * the shared helpers and `::testing::` reaches GoogleTest.
 */
#include "convert/format_detection.h"

#include <gtest/gtest.h>

#include <string>

#include "convert/convert_error.h"
#include "convert/convert_test_support.h"

namespace ostrel::convert {
namespace {

struct DetectionCase {
  std::string label;
  std::string text;
  SourceFormat format;

  // GoogleTest finds this by argument-dependent lookup and prints the label when a case fails,
  // instead of the raw bytes of the struct.
  friend void PrintTo(const DetectionCase& c, std::ostream* os) { *os << c.label; }
};

class ConvertDetection : public ::testing::TestWithParam<DetectionCase> {};

TEST_P(ConvertDetection, RecognisesTheFormat) {
  EXPECT_EQ(detectFormat(splitTextLines("in", GetParam().text)), GetParam().format);
}

// The Pop line must be found in any of the spellings "Pop", "POP" and "pop North", with CRLF line
// ends and with blank lines around it. For STRUCTURE, the first row may hold marker names only,
// and -9 counts as a whole number like the others.
INSTANTIATE_TEST_SUITE_P(
    Table, ConvertDetection,
    ::testing::Values(
        DetectionCase{"genepop_crlf", "Cats\r\nfca8\r\nfca23\r\nPop\r\n1, 0101 0202\r\n", SourceFormat::genepop},
        DetectionCase{"genepop_comma_loci", "Cats\nfca8, fca23\n\nPOP\n\n1, 0101 0202\n", SourceFormat::genepop},
        DetectionCase{"genepop_named_pop", "Cats\nA\npop North\nn, 0101\n", SourceFormat::genepop},
        // A GENEPOP file whose only population is still empty is GENEPOP all the same.
        DetectionCase{"genepop_without_individuals", "Cats\nA\nPop\n", SourceFormat::genepop},
        DetectionCase{"structure_two_rows", "N215\t1\t1\t-9\t136\nN215\t1\t1\t-9\t146\n\n", SourceFormat::structure},
        DetectionCase{"structure_marker_row", "fca8 fca23\nN1 1 120 130\nN1 1 124 132\n", SourceFormat::structure},
        DetectionCase{"structure_no_label", "1 120 130\n1 124 132\n", SourceFormat::structure},
        // A short row is the reader's to report, with its line and the expected columns.
        DetectionCase{"structure_ragged_rows", "a 1 120 124\na 1 120\n", SourceFormat::structure},
        // Line 1 would be a GENEPOP title, so a first label "pop" does not count as a Pop line.
        DetectionCase{"structure_label_pop_first", "pop 1 120 124\nb 2 128 128\n", SourceFormat::structure}),
    [](const ::testing::TestParamInfo<DetectionCase>& test) { return test.param.label; });

struct UncertainCase {
  std::string label;
  std::string text;
  // The objection to GENEPOP, then the one to STRUCTURE, joined by a semicolon.
  std::string reason;

  friend void PrintTo(const UncertainCase& c, std::ostream* os) { *os << c.label; }
};

class ConvertDetectionUncertain : public ::testing::TestWithParam<UncertainCase> {};

TEST_P(ConvertDetectionUncertain, AsksForFrom) {
  // The whole message is compared, so its fixed start and closing advice are spelled once here and
  // the table holds only the middle.
  testing::expectConvertError([&] { detectFormat(splitTextLines("in", GetParam().text)); }, kExitUsage,
                              "cannot tell whether 'in' is GENEPOP or STRUCTURE: " + GetParam().reason +
                                  "; give --from genepop or --from structure");
}

INSTANTIATE_TEST_SUITE_P(
    Table, ConvertDetectionUncertain,
    ::testing::Values(
        UncertainCase{"empty", "",
                      "not GENEPOP, as it has no 'Pop' line after a title and locus names (as GENEPOP has); not "
                      "STRUCTURE, as it has no rows"},
        UncertainCase{"pop_line_without_loci", "Cats\nPop\n1, 0101\n",
                      "not GENEPOP, as its 'Pop' line at line 2 has no locus names before it; not STRUCTURE, as line 2 "
                      "is a 'Pop' line"},
        UncertainCase{"pop_line_then_columns", "Cats\nA\nPop\n1 0101\n",
                      "not GENEPOP, as line 4 after its 'Pop' line has no comma (GENEPOP individuals are 'name, "
                      "genotypes'); not STRUCTURE, as line 3 is a 'Pop' line"},
        UncertainCase{"words_only", "some notes\nabout cats\n",
                      "not GENEPOP, as it has no 'Pop' line after a title and locus names (as GENEPOP has); not "
                      "STRUCTURE, as line 2 does not end in a whole number"},
        UncertainCase{"single_column", "12\n13\n",
                      "not GENEPOP, as it has no 'Pop' line after a title and locus names (as GENEPOP has); not "
                      "STRUCTURE, as line 1 has a single field"}),
    [](const ::testing::TestParamInfo<UncertainCase>& test) { return test.param.label; });

}  // namespace
}  // namespace ostrel::convert
