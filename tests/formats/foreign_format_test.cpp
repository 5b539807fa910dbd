// Recognising data files in another program's format, and the converter command offered for them.
// ostrel's own data must never be taken for one: every shared data set and fixture is tried.

#include "formats/foreign_format.h"

#include <gtest/gtest.h>
#include <htslib/bgzf.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "convert/convert_test_support.h"
#include "convert/vcf_fixture.h"

namespace ostrel {
namespace {

namespace fs = std::filesystem;
using convert::testing::TempDir;
using convert::testing::VcfEncoding;
using convert::testing::writeFile;
using convert::testing::writeVariantFile;

// One record with two samples, S1 heterozygous (0/1) and S2 homozygous (1/1). The contig and
// FORMAT declarations matter for the BCF variant, because BCF records refer to contigs and format
// keys by their index in the header.
const std::string kVcf =
    "##fileformat=VCFv4.2\n##contig=<ID=1>\n##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">\n"
    "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\tS1\tS2\n"
    "1\t100\trs1\tA\tC\t.\t.\t.\tGT\t0/1\t1/1\n";

// The layout uses CRLF line ends and one locus per line. A genotype of six digits is two alleles
// of three, so 135143 is 135 and 143, and 000000 is a missing genotype.
const std::string kGenepop = "Two cat colonies\r\nfca8\r\nfca23\r\nPop\r\nN1, 135143 136146\r\nN2, 135135 000000\r\n";

struct RecognisedCase {
  // Becomes part of the test's name, so it must be unique in its table and hold only letters,
  // digits and underscores.
  std::string label;
  std::string fileName;                 // in a fresh folder; the hint's paths are relative to it
  std::optional<VcfEncoding> encoding;  // written by htslib from kVcf; else `text` as it is
  // Ignored when `encoding` is set; those rows leave it empty.
  std::string text;
  std::string format;
  // Compared character by character, shell quoting included.
  std::string command;

  // googletest finds this through argument-dependent lookup and prints the label for a failing
  // case instead of the object's raw bytes.
  friend void PrintTo(const RecognisedCase& c, std::ostream* os) { *os << c.label; }
};

class ForeignFormatRecognised : public ::testing::TestWithParam<RecognisedCase> {};

TEST_P(ForeignFormatRecognised, NamesTheFormatAndTheCommand) {
  const RecognisedCase& test = GetParam();
  TempDir dir;
  // The working directory belongs to the whole process, so it is saved here and put back before
  // the first assertion.
  const fs::path previous = fs::current_path();
  // Relative names keep the temporary folder out of the expected commands, and let a name really
  // begin with a dash, as "-cats.gen" does.
  fs::current_path(dir.path());
  if (test.encoding) {
    writeVariantFile(test.fileName, kVcf, *test.encoding);
  } else {
    writeFile(test.fileName, test.text);
  }
  const std::optional<ForeignFormatHint> hint = recogniseForeignFormat(test.fileName);
  // Must come before ASSERT_TRUE, which returns from the test when it fails and would leave later
  // tests running in this folder.
  fs::current_path(previous);
  ASSERT_TRUE(hint.has_value());
  EXPECT_EQ(hint->format, test.format);
  EXPECT_EQ(hint->command, test.command);
  // GENEPOP files mark their populations with "Pop" lines, while VCF and BCF carry none. "VCF
  // (bgzip-compressed)" therefore expects true, matching the --popmap in its command.
  EXPECT_EQ(hint->needsPopulationMap, test.format != "GENEPOP");
}

// Output names replace the extension with .txt, and calls.vcf.gz loses both of its extensions. An
// input already ending in .txt gets .ostrel.txt, since calls.txt would otherwise be converted onto
// itself. Names with a space or a quote are wrapped in single quotes, an inner quote being written
// '\''. A leading dash gets ./ in front so that the converter does not read the name as an option.
INSTANTIATE_TEST_SUITE_P(
    Table, ForeignFormatRecognised,
    ::testing::Values(RecognisedCase{"vcf", "calls.vcf", VcfEncoding::plain, "", "VCF",
                                     "ostrel-convert calls.vcf --popmap POPMAP -o calls.txt"},
                      RecognisedCase{"vcf_bgzip", "calls.vcf.gz", VcfEncoding::bgzip, "", "VCF (bgzip-compressed)",
                                     "ostrel-convert calls.vcf.gz --popmap POPMAP -o calls.txt"},
                      RecognisedCase{"bcf", "calls.bcf", VcfEncoding::bcf, "", "BCF",
                                     "ostrel-convert calls.bcf --popmap POPMAP -o calls.txt"},
                      // The magic bytes decide, not the name.
                      RecognisedCase{"bcf_named_txt", "calls.txt", VcfEncoding::bcf, "", "BCF",
                                     "ostrel-convert calls.txt --popmap POPMAP -o calls.ostrel.txt"},
                      RecognisedCase{"genepop", "cats.gen", std::nullopt, kGenepop, "GENEPOP",
                                     "ostrel-convert cats.gen -o cats.txt"},
                      RecognisedCase{"genepop_six_digits_comma_loci", "my cats.txt", std::nullopt,
                                     "title\nfca8, fca23\npop north\na, 135143 136146\n", "GENEPOP",
                                     "ostrel-convert 'my cats.txt' -o 'my cats.ostrel.txt'"},
                      RecognisedCase{"genepop_named_like_an_option", "-cats.gen", std::nullopt, kGenepop, "GENEPOP",
                                     "ostrel-convert ./-cats.gen -o ./-cats.txt"},
                      RecognisedCase{"genepop_quote_in_name", "o'hara.gen", std::nullopt, kGenepop, "GENEPOP",
                                     "ostrel-convert 'o'\\''hara.gen' -o 'o'\\''hara.txt'"}),
    [](const ::testing::TestParamInfo<RecognisedCase>& test) { return test.param.label; });

TEST(ForeignFormat, HintNamesTheFolderOfTheInput) {
  TempDir dir;
  fs::create_directory(dir.path() / "data");
  writeVariantFile(dir.path() / "data" / "calls.vcf.gz", kVcf, VcfEncoding::bgzip);
  const std::optional<ForeignFormatHint> hint = recogniseForeignFormat((dir.path() / "data" / "calls.vcf.gz").string());
  ASSERT_TRUE(hint.has_value());
  const std::string folder = (dir.path() / "data").string();
  // Written without quotes, so it holds as long as the temporary folder's path contains nothing
  // the hint would quote, such as a space.
  EXPECT_EQ(hint->command, "ostrel-convert " + folder + "/calls.vcf.gz --popmap POPMAP -o " + folder + "/calls.txt");
}

// `text` compressed by htslib: "wg" plain gzip, "w" bgzip.
void writeCompressed(const fs::path& path, const std::string& text, const char* mode) {
  BGZF* out = bgzf_open(path.c_str(), mode);
  // A failed ASSERT leaves only this helper, not the test that called it, and it compiles here
  // because the function returns void.
  ASSERT_NE(out, nullptr);
  ASSERT_EQ(bgzf_write(out, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  // Closing writes out the data still buffered, so a write error may show up only here.
  ASSERT_EQ(bgzf_close(out), 0);
}

// ostrel's own data (or any text) compressed: ostrel would read the compressed bytes as lines,
// so the hint says how to decompress it beside itself, whatever the name or the compression.
TEST(ForeignFormat, CompressedTextGetsTheCommandThatDecompressesIt) {
  struct Case {
    std::string fileName;
    const char* mode;
    std::string command;
  };
  const std::string ownData = "N01 north Mic1 120 124\nN02 north Mic1 120 120\n";
  // A .gz or .bgz ending is dropped to name the output; "my data" has neither, so .txt is added to
  // keep input and output apart. The last row holds GENEPOP text, yet the hint expected is still
  // to decompress, not to convert.
  for (const Case& test : {Case{"data.txt.gz", "wg", "gzip -dc data.txt.gz > data.txt"},
                           Case{"data.txt.bgz", "w", "gzip -dc data.txt.bgz > data.txt"},
                           Case{"my data", "wg", "gzip -dc 'my data' > 'my data.txt'"},
                           Case{"cats.gen.gz", "w", "gzip -dc cats.gen.gz > cats.gen"}}) {
    TempDir dir;
    const fs::path previous = fs::current_path();
    fs::current_path(dir.path());
    writeCompressed(test.fileName, test.fileName == "cats.gen.gz" ? kGenepop : ownData, test.mode);
    const std::optional<ForeignFormatHint> hint = recogniseForeignFormat(test.fileName);
    fs::current_path(previous);
    ASSERT_TRUE(hint.has_value()) << test.fileName;
    EXPECT_EQ(hint->format, "gzip-compressed");
    EXPECT_TRUE(hint->decompressFirst);
    EXPECT_FALSE(hint->needsPopulationMap);
    EXPECT_EQ(hint->command, test.command);
  }
}

struct NotForeignCase {
  std::string label;
  std::string text;

  friend void PrintTo(const NotForeignCase& c, std::ostream* os) { *os << c.label; }
};

class ForeignFormatNotRecognised : public ::testing::TestWithParam<NotForeignCase> {};

// The file is called data.txt in each case, so the text alone must lead to the refusal.
TEST_P(ForeignFormatNotRecognised, GivesNothing) {
  TempDir dir;
  writeFile(dir.path() / "data.txt", GetParam().text);
  EXPECT_FALSE(recogniseForeignFormat((dir.path() / "data.txt").string()).has_value());
}

INSTANTIATE_TEST_SUITE_P(
    Table, ForeignFormatNotRecognised,
    ::testing::Values(NotForeignCase{"ostrel_data", "% fish\nN01 north Mic1 120 124\nN01 north Mic2 201 203\n"},
                      // An individual called "Pop" in ostrel's own format, even before a line with a comma and
                      // numbers: its alleles are not genotypes of 4 or 6 digits.
                      NotForeignCase{"ostrel_individual_named_pop",
                                     "x y m 1 2\nz y m 1 2\nPop north Mic1 120 124\na, 1234 1111 120 124\n"},
                      NotForeignCase{"genepop_layout_without_genotypes", "title\nfca8\nPop\nN1, abc def\n"},
                      NotForeignCase{"genepop_mixed_digit_widths", "title\nfca8\nfca23\nPop\nN1, 0101 135143\n"},
                      NotForeignCase{"genepop_without_individuals", "title\nfca8\nPop\n"},
                      // Too few rows, or too few columns, to be sure.
                      NotForeignCase{"structure", "N215 1 1 -9 136\nN215 1 1 -9 146\n"},
                      NotForeignCase{"structure_of_five_columns",
                                     "A1 1 1 -9 136\nA1 1 1 -9 146\nA2 1 1 135 136\nA2 1 1 143 146\n"},
                      // ostrel's data with numeric names and further numeric columns: an individual has a
                      // line for each of its markers.
                      NotForeignCase{"ostrel_numeric_with_extra_columns",
                                     "7 1 1 120 124 30\n7 1 2 201 203 30\n7 1 3 150 154 30\n8 1 1 120 120 28\n"
                                     "8 1 2 201 201 28\n8 1 3 150 150 28\n"},
                      NotForeignCase{"rows_of_numbers_with_a_comment",
                                     "% counts\nA1 1 1 -9 136 139\nA1 1 1 -9 146 139\n"
                                     "A2 1 1 135 136 141\nA2 1 1 143 146 141\n"},
                      NotForeignCase{"empty", ""},
                      NotForeignCase{"binary", std::string("\x7f"
                                                           "ELF\x02\x01\x01\x00\x00\x00",
                                                           10)}),
    [](const ::testing::TestParamInfo<NotForeignCase>& test) { return test.param.label; });

// Standard input, a pipe and a missing file are never opened: reading a pipe here would take its
// bytes away from the run that reads it afterwards (and would wait for a writer).
TEST(ForeignFormat, OnlyRegularFilesAreLookedAt) {
  EXPECT_FALSE(recogniseForeignFormat("-").has_value());
  TempDir dir;
  // The name suggests a VCF file, so a check by name alone would not pass here.
  const fs::path fifo = dir.path() / "calls.vcf";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(recogniseForeignFormat(fifo.string()).has_value());
  EXPECT_FALSE(recogniseForeignFormat((dir.path() / "absent.vcf").string()).has_value());
  // A directory exists and has a path like any file, but is not a regular file either.
  EXPECT_FALSE(recogniseForeignFormat(dir.path().string()).has_value());
}

// Every data file of ostrel's own format the project and the shared folder hold.
std::vector<fs::path> ownFormatFiles() {
  std::vector<fs::path> files;
  const fs::path tests(OSTREL_TEST_DIR);
  // Each case has its own folder, hence the recursive walk; the extension filter leaves out files
  // such as the answers.
  for (const auto& entry : fs::recursive_directory_iterator(tests / "e2e" / "cases")) {
    if (entry.is_regular_file() && entry.path().extension() == ".txt") files.push_back(entry.path());
  }
  // Taken without a filter, so anything added to the examples folder must be in ostrel's own
  // format. A missing folder throws here.
  for (const auto& entry : fs::directory_iterator(tests.parent_path() / "examples")) files.push_back(entry.path());
  // With an error code, a missing shared folder yields an empty range instead of an exception, and
  // the other files are still tried.
  std::error_code ignored;
  // Not recursive on purpose of the data: the formats folder below it holds files of other
  // programs, such as nancycats.gen.
  for (const auto& entry : fs::directory_iterator(fs::path(OSTREL_SHARED_DIR) / "data", ignored)) {
    if (entry.is_regular_file() && entry.path().extension() == ".txt") files.push_back(entry.path());
  }
  return files;
}

TEST(ForeignFormat, OstrelsOwnDataFilesAreNeverTakenForAnotherFormat) {
  const std::vector<fs::path> files = ownFormatFiles();
  // Guards against a wrong path: with no files found, the loop below would pass without testing
  // anything.
  ASSERT_GT(files.size(), 5u);
  for (const fs::path& file : files) {
    const std::optional<ForeignFormatHint> hint = recogniseForeignFormat(file.string());
    // The message is evaluated only when the expectation fails, which means the hint has a value,
    // so reading its format there is valid.
    EXPECT_FALSE(hint.has_value()) << file << " taken for " << hint->format;
  }
}

TEST(ForeignFormat, TheSharedGenepopAndStructureFilesAreRecognised) {
  const fs::path formats = fs::path(OSTREL_SHARED_DIR) / "data" / "formats";
  if (!fs::exists(formats)) GTEST_SKIP() << "shared data absent: " << formats;
  const std::optional<ForeignFormatHint> genepop = recogniseForeignFormat((formats / "nancycats.gen").string());
  ASSERT_TRUE(genepop.has_value());
  EXPECT_EQ(genepop->format, "GENEPOP");
  EXPECT_EQ(genepop->command,
            "ostrel-convert " + (formats / "nancycats.gen").string() + " -o " + (formats / "nancycats.txt").string());
  // Label, POPDATA and POPFLAG (1 throughout), two rows per cat.
  const std::optional<ForeignFormatHint> structure = recogniseForeignFormat((formats / "nancycats.str").string());
  ASSERT_TRUE(structure.has_value());
  EXPECT_EQ(structure->format, "STRUCTURE");
  EXPECT_EQ(structure->command, "ostrel-convert --popflag " + (formats / "nancycats.str").string() + " -o " +
                                    (formats / "nancycats.txt").string());
}

// STRUCTURE's layouts, and the columns the hint declares for them; the hint's command is then what
// the converter needs for the file.
TEST(ForeignFormat, StructureLayoutsGetTheOptionsOfTheirColumns) {
  struct Case {
    const char* label;
    std::string text;
    std::string options;
  };
  for (const Case& test : {
           Case{"two_rows",
                "A1 1 120 -9 136 139\nA1 1 124 -9 146 139\nA2 1 120 135 136 141\n"
                "A2 1 120 143 146 141\nB1 2 118 133 138 139\nB1 2 120 135 138 141\n",
                ""},
           // The last row's partner lies beyond the part looked at.
           Case{"two_rows_popflag",
                "A1 1 1 -9 136 139\nA1 1 1 -9 146 139\nA2 1 1 135 136 141\n"
                "A2 1 1 143 146 141\nB1 2 1 133 138 139\n",
                "--popflag "},
           Case{"one_row", "A1 1 120 124 -9 -9\nA2 1 120 120 135 143\nB1 2 118 120 133 135\nB2 2 118 118 133 133\n",
                "--one-row "},
           Case{"marker_names",
                "fca8 fca23 fca43\nA1 1 120 -9 136 139\nA1 1 124 -9 146 139\nA2 1 120 135 136 141\n"
                "A2 1 120 143 146 141\n",
                "--markernames "},
       }) {
    SCOPED_TRACE(test.label);
    TempDir dir;
    writeFile(dir.path() / "cats.str", test.text);
    const std::optional<ForeignFormatHint> hint = recogniseForeignFormat((dir.path() / "cats.str").string());
    ASSERT_TRUE(hint.has_value());
    EXPECT_EQ(hint->format, "STRUCTURE");
    EXPECT_TRUE(hint->columnsGuessed);
    EXPECT_FALSE(hint->needsPopulationMap);
    EXPECT_EQ(hint->command, "ostrel-convert " + test.options + (dir.path() / "cats.str").string() + " -o " +
                                 (dir.path() / "cats.txt").string());
  }
}

}  // namespace
}  // namespace ostrel
