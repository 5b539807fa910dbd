/*
 * Runs the converter as a user would, through convert(), which takes the command-line arguments
 * and optionally the text of standard input, and hands back the exit status, standard output
 * (console) and standard error (errors). A successful run puts its data on the console or in the
 * -o file and its summary on standard error; a failed one leaves just a message there. Three
 * tables drive the golden files, the summary's third line and the malformed inputs, and single
 * tests cover the rest. Many messages are compared word for word, so a change of wording in the
 * converter has to be repeated here.
 */
#include "convert/convert_run.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "convert/convert_test_support.h"
#include "convert/version.h"

namespace ostrel::convert::testing {
namespace {

// The search resumes after the inserted text, so a replacement that itself contains `from` is not
// expanded again and the loop ends. `from` must not be empty: an empty string is found at every
// position, and the loop would never finish.
std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size())) {
    text.replace(pos, from.size(), to);
  }
  return text;
}

// Without a newline, find gives npos and the whole text is returned.
std::string firstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// Everything but the first header line, which names the source path and the version.
std::string afterFirstLine(const std::string& text) { return text.substr(text.find('\n') + 1); }

struct GoldenCase {
  std::string label;
  // Placed before the source path on the command line; STRUCTURE input needs --popflag here
  // because the fixture's columns cannot be told from its path.
  std::vector<std::string> options;
  std::string source;
  std::string expected;

  // GoogleTest finds this friend by argument-dependent lookup and prints the label for a failing
  // case instead of the struct's raw bytes.
  friend void PrintTo(const GoldenCase& c, std::ostream* os) { *os << c.label; }
};

class ConvertGolden : public ::testing::TestWithParam<GoldenCase> {};

// Both small fixtures, converted, give exactly the checked-in ostrel files: the header, the
// renaming of colony numbers, the codes as written, no line for missing or half-missing genotypes.
TEST_P(ConvertGolden, OutputMatchesTheExpectedFile) {
  std::vector<std::string> args = GetParam().options;
  const std::string source = fixturePath(GetParam().source).string();
  args.push_back(source);
  const ProgramRun result = convert(args);
  ASSERT_EQ(result.exitStatus, 0) << result.errors;
  EXPECT_EQ(textLines(afterFirstLine(result.console)),
            textLines(afterFirstLine(readFile(fixturePath(GetParam().expected)))));
  // No case passes --from, so the format named in the header is the one the converter detected,
  // checked here against the fixture's extension. The version is taken from converterVersion() so
  // that a new release does not break the test.
  const std::string format = GetParam().source.ends_with(".gen") ? "GENEPOP" : "STRUCTURE";
  EXPECT_EQ(firstLine(result.console), "% converted by ostrel-convert " + std::string(converterVersion()) + " from " +
                                           source + " (" + format + ")");
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, ConvertGolden,
    ::testing::Values(GoldenCase{"genepop", {}, "cats_small.gen", "cats_small_gen.expected.txt"},
                      GoldenCase{"structure", {"--popflag"}, "cats_small.str", "cats_small_str.expected.txt"}),
    [](const ::testing::TestParamInfo<GoldenCase>& test) { return test.param.label; });

TEST(ConvertRun, SummaryOnStandardErrorCountsRenamedAndMissing) {
  const std::string source = fixturePath("cats_small.gen").string();
  const ProgramRun result = convert({source});
  ASSERT_EQ(result.exitStatus, 0);
  // The counts have to add up: 9 individuals at 3 markers make 27 genotypes, of which 21 are
  // written, 5 are missing and 1 is half-missing. Only 8 individuals are written because '2_4' has
  // no typed genotype, yet it still counts among the 9 read.
  EXPECT_EQ(
      result.errors,
      "ostrel-convert: read '" + source +
          "' as GENEPOP: 9 individuals, 3 markers\n"
          "ostrel-convert: wrote 21 genotypes of 8 individuals in 3 populations to standard output\n"
          "ostrel-convert: 6 individuals renamed for a name already taken (name_2, name_3, ...); 5 genotypes missing "
          "and 1 half-missing, not written\n"
          "ostrel-convert: warning: 1 individual has no typed genotype and so no line (the first is '2_4'); ostrel "
          "will not know of them\n");
}

// The line of renamed names and unwritten genotypes holds only the counts that are not 0.
struct SummaryCase {
  std::string label;
  std::string genepop;
  std::string line;  // the summary's third line; empty: there is none

  friend void PrintTo(const SummaryCase& c, std::ostream* os) { *os << c.label; }
};

class ConvertSummary : public ::testing::TestWithParam<SummaryCase> {};

TEST_P(ConvertSummary, PrintsOnlyCountsThatAreNotZero) {
  // There is no -o, so the data goes to the console and standard error holds the summary alone.
  const ProgramRun result = convert({"-"}, GetParam().genepop);
  ASSERT_EQ(result.exitStatus, 0) << result.errors;
  const std::vector<std::string> lines = textLines(result.errors);
  // The first two lines, what was read and what was written, are printed in every case. The fatal
  // assertions here and below also stop the test before lines[2] could be read past the end.
  ASSERT_GE(lines.size(), 2u);
  if (GetParam().line.empty()) {
    EXPECT_EQ(lines.size(), 2u) << result.errors;
  } else {
    ASSERT_EQ(lines.size(), 3u) << result.errors;
    EXPECT_EQ(lines[2], "ostrel-convert: " + GetParam().line);
  }
}

// In these four-digit genotypes 00 is a missing allele: 0000 is missing and 0100 half-missing. In
// all_three the second x takes a new name, its first row has one genotype of each kind, and 0101
// is still written. Every individual in the table keeps at least one complete genotype; otherwise
// the warning about individuals without a line would add to the number of lines and upset the
// counts checked above.
INSTANTIATE_TEST_SUITE_P(
    Table, ConvertSummary,
    ::testing::Values(SummaryCase{"nothing_to_say", "T\nA, B\nPop\nx, 0101 0202\ny, 0102 0202\n", ""},
                      SummaryCase{"renamed_only", "T\nA, B\nPop\nx, 0101 0202\nx, 0102 0202\n",
                                  "1 individual renamed for a name already taken (name_2, name_3, ...)"},
                      SummaryCase{"missing_only", "T\nA, B\nPop\nx, 0101 0000\ny, 0000 0202\n",
                                  "2 genotypes missing, not written"},
                      SummaryCase{"half_missing_only", "T\nA, B\nPop\nx, 0100 0202\ny, 0102 0202\n",
                                  "1 genotype half-missing, not written"},
                      SummaryCase{"missing_and_half_missing", "T\nA, B, C\nPop\nx, 0100 0000 0101\ny, 0102 0202 0101\n",
                                  "1 genotype missing and 1 half-missing, not written"},
                      SummaryCase{"all_three", "T\nA, B, C\nPop\nx, 0100 0000 0101\nx, 0102 0202 0101\n",
                                  "1 individual renamed for a name already taken (name_2, name_3, ...); 1 genotype "
                                  "missing and 1 half-missing, not written"}),
    [](const ::testing::TestParamInfo<SummaryCase>& test) { return test.param.label; });

TEST(ConvertRun, StandardInputAndOutputAreUsedForDashes) {
  const ProgramRun result = convert({"-", "-o", "-"}, "T\r\nfca96\r\nPop\r\ncat one, 091105\r\n");
  ASSERT_EQ(result.exitStatus, 0) << result.errors;
  // The six digits 091105 split into two codes of three, and the leading zero of 091 stays because
  // codes are copied as text. The blank in 'cat one' becomes '_', since blanks separate the fields
  // of an output line, and the single population is called pop1.
  EXPECT_EQ(textLines(result.console),
            (std::vector<std::string>{
                "% converted by ostrel-convert " + std::string(converterVersion()) + " from standard input (GENEPOP)",
                "% GENEPOP title: T",
                "% fields: individual population marker allele1 allele2; missing genotypes have no line",
                "cat_one pop1 fca96 091 105"}));
  EXPECT_NE(result.errors.find("1 name had blanks, tabs or a leading '%' replaced by '_'"), std::string::npos);
}

TEST(ConvertRun, RenameMarkersMapsWhatWouldOtherwiseBeRefused) {
  const std::string text = "T\nLocus 1\nfca*8\nLocus_1\nPop\nx, 0101 0202 0303\n";
  const ProgramRun refused = convert({"-"}, text);
  EXPECT_EQ(refused.exitStatus, 1);
  EXPECT_EQ(refused.errors,
            "ostrel-convert: standard input:2: marker name 'Locus 1' contains a blank; expected marker names without "
            "blanks, tabs or '*' (give one locus name per line or separate them by commas, or map these characters to "
            "'_' with --rename-markers)\n");
  const ProgramRun renamed = convert({"--rename-markers", "-"}, text);
  ASSERT_EQ(renamed.exitStatus, 0) << renamed.errors;
  EXPECT_EQ(dataLines(renamed.console).size(), 3u);
  // 'Locus 1' would map to 'Locus_1', which the third marker already bears, so the mapped name
  // gets the suffix _2 and the marker that had the name from the start keeps it. Searching for the
  // three lines as one string also fixes their order, which is that of the markers in the input.
  EXPECT_NE(renamed.console.find("x pop1 Locus_1_2 01 01\nx pop1 fca_8 02 02\nx pop1 Locus_1 03 03\n"),
            std::string::npos)
      << renamed.console;
  // Two, not three: the marker whose name needed no mapping is not counted.
  EXPECT_NE(renamed.errors.find("2 markers renamed by --rename-markers"), std::string::npos) << renamed.errors;
}

TEST(ConvertRun, HelpAndVersionGoToStandardOutput) {
  const ProgramRun help = convert({"--help"});
  EXPECT_EQ(help.exitStatus, 0);
  EXPECT_EQ(firstLine(help.console), "Usage: ostrel-convert [options] INPUT [-o OUTPUT]");
  EXPECT_EQ(help.errors, "");
  // Only the presence of each option is checked, so the help text can be reworded or reordered
  // freely; a new option should be added to this list.
  for (const std::string option :
       {"--from", "--pop-names", "--one-row", "--no-label", "--no-popdata", "--popflag", "--locdata", "--phenotype",
        "--extracols", "--markernames", "--missing", "--rename-markers"}) {
    EXPECT_NE(help.console.find(option), std::string::npos) << option << " is not in the help";
  }
  for (const char* flag : {"--version", "-V"}) {
    const ProgramRun version = convert({flag});
    EXPECT_EQ(version.exitStatus, 0);
    EXPECT_EQ(version.console, "ostrel-convert " + std::string(converterVersion()) + "\n");
  }
}

TEST(ConvertRun, AnErrorLeavesAnExistingOutputFileAsItWas) {
  TempDir dir;
  // The five-digit genotype stands on the last line, after a valid individual, so the run fails
  // once there is already something that could have been written.
  writeFile(dir / "in.gen", "title\nA\nPop\nx, 0101\ny, 01011\n");
  writeFile(dir / "out.txt", "previous content\n");
  const ProgramRun result = convert({(dir / "in.gen").string(), "-o", (dir / "out.txt").string()});
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(readFile(dir / "out.txt"), "previous content\n");
  EXPECT_EQ(dir.fileNames(), (std::vector<std::string>{"in.gen", "out.txt"}));

  // The same command on corrected input now replaces the old content, which shows that the check
  // above did not pass merely because this output path is never written.
  writeFile(dir / "in.gen", "title\nA\nPop\nx, 0101\ny, 0102\n");
  ASSERT_EQ(convert({(dir / "in.gen").string(), "-o", (dir / "out.txt").string()}).exitStatus, 0);
  EXPECT_EQ(dataLines(readFile(dir / "out.txt")).size(), 2u);
  EXPECT_EQ(dir.fileNames(), (std::vector<std::string>{"in.gen", "out.txt"}));
}

// A malformed input, or a bad command line: its exit status and its whole message. {in} stands
// for the input file's path, {dir} for the folder it is in; no content means no file is made.
struct MalformedCase {
  std::string label;
  std::optional<std::string> content;
  // {out} stands for out.txt in the temporary folder; it is replaced in the arguments but not in
  // the message.
  std::vector<std::string> args;
  // 1 when the content of the input is at fault, 2 when the command line is, or when a file cannot
  // be read or written. An input whose format cannot be detected also gives 2, as the user is
  // asked to add --from.
  int status;
  // Given without the leading 'ostrel-convert: ' and the final newline, which the test adds.
  std::string message;

  friend void PrintTo(const MalformedCase& c, std::ostream* os) { *os << c.label; }
};

class ConvertMalformedInput : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(ConvertMalformedInput, FailsWithItsMessageAndWritesNothing) {
  const MalformedCase& test = GetParam();
  TempDir dir;
  const std::string input = (dir / "input.dat").string();
  if (test.content) writeFile(input, *test.content);
  std::vector<std::string> args;
  for (const std::string& arg : test.args) {
    // Placeholders may be part of a longer argument, as in {dir}/no/out.txt, so each argument is
    // searched rather than compared whole.
    args.push_back(replaceAll(replaceAll(replaceAll(arg, "{in}", input), "{out}", (dir / "out.txt").string()), "{dir}",
                              dir.path().string()));
  }
  const ProgramRun result = convert(args);
  EXPECT_EQ(result.exitStatus, test.status);
  // All of standard error is compared, so a summary line or a second message after the error would
  // fail the test.
  EXPECT_EQ(
      result.errors,
      "ostrel-convert: " + replaceAll(replaceAll(test.message, "{in}", input), "{dir}", dir.path().string()) + "\n");
  EXPECT_EQ(result.console, "");
  // No output file and no temporary file left behind.
  EXPECT_EQ(dir.fileNames(), test.content ? std::vector<std::string>{"input.dat"} : std::vector<std::string>{});
}

const std::string kBadGenepopTitle = "Cats\r\nfca8\r\nfca23\r\n";

INSTANTIATE_TEST_SUITE_P(
    Table, ConvertMalformedInput,
    ::testing::Values(
        MalformedCase{"no_pop_line",
                      kBadGenepopTitle + "1, 0101 0202\r\n",
                      {"--from", "genepop", "{in}", "-o", "{out}"},
                      1,
                      "{in}:4: end of file without a 'Pop' line; expected the locus names after the title, then a line "
                      "'Pop' before each population"},
        MalformedCase{"no_pop_line_detected",
                      kBadGenepopTitle + "1, 0101 0202\r\n",
                      {"{in}", "-o", "{out}"},
                      2,
                      "cannot tell whether '{in}' is GENEPOP or STRUCTURE: not GENEPOP, as it has no 'Pop' line after "
                      "a title and locus names (as GENEPOP has); not STRUCTURE, as line 4 has a comma (STRUCTURE has "
                      "none); give --from genepop or --from structure"},
        MalformedCase{
            "genotype_of_five_digits",
            kBadGenepopTitle + "Pop\r\n1, 0101 02020\r\n",
            {"{in}", "-o", "{out}"},
            1,
            "{in}:5: genotype '02020' at locus 'fca23' has 5 digits; expected 4 or 6 digits (2 or 3 per allele)"},
        MalformedCase{"haploid_genotype",
                      kBadGenepopTitle + "Pop\r\n1, 01 02\r\n",
                      {"{in}", "-o", "{out}"},
                      1,
                      "{in}:5: haploid genotype '01' at locus 'fca8' (2 digits); ostrel needs diploid genotypes of 4 "
                      "or 6 digits"},
        MalformedCase{"genepop_row_with_too_few_loci",
                      kBadGenepopTitle + "Pop\r\n1, 0101 0202\r\n1, 0101\r\n",
                      {"{in}", "-o", "{out}"},
                      1,
                      "{in}:6: found 1 genotype for individual '1'; expected 2, one per locus named in lines 2-3"},
        MalformedCase{"structure_row_with_too_few_loci",
                      "N1 1 120 130\nN1 1 124 130\nN2 1 120\nN2 1 124\n",
                      {"{in}", "-o", "{out}"},
                      1,
                      "{in}:3: 3 fields; expected 4: label, popdata, then 2 alleles (two rows per individual)"},
        MalformedCase{"odd_rows_in_two_row_layout",
                      "N1 1 120 130\nN1 1 124 130\nN2 1 120 132\n",
                      {"{in}", "-o", "{out}"},
                      1,
                      "{in}:3: odd number of data rows (3) in the two-row layout: this row has no second row; "
                      "expected two rows per individual (give --one-row if each individual has one row)"},
        MalformedCase{"no_individuals",
                      "Cats\nfca8\nPop\n",
                      {"{in}", "-o", "{out}"},
                      1,
                      "{in}:3: no individuals found; expected at least one individual line"},
        MalformedCase{"marker_with_star",
                      "Cats\nfca*8\nPop\nx, 0101\n",
                      {"{in}", "-o", "{out}"},
                      1,
                      "{in}:2: marker name 'fca*8' contains a '*'; expected marker names without blanks, tabs or '*' "
                      "(give one locus name per line or separate them by commas, or map these characters to '_' with "
                      "--rename-markers)"},
        MalformedCase{"unknown_option",
                      kBadGenepopTitle,
                      {"--two-rows", "{in}", "-o", "{out}"},
                      2,
                      "unknown option '--two-rows'; see 'ostrel-convert --help'"},
        MalformedCase{"structure_option_on_genepop",
                      kBadGenepopTitle + "Pop\r\n1, 0101 0202\r\n",
                      {"--one-row", "{in}", "-o", "{out}"},
                      2,
                      "option '--one-row' is for STRUCTURE input, but '{in}' is read as GENEPOP (detected)"},
        MalformedCase{"genepop_option_on_structure",
                      "N1 1 120\nN1 1 124\n",
                      {"--from", "structure", "--pop-names", "last", "{in}", "-o", "{out}"},
                      2,
                      "option '--pop-names' is for GENEPOP input, but '{in}' is read as STRUCTURE"},
        MalformedCase{"unreadable_missing_file",
                      std::nullopt,
                      {"{in}", "-o", "{out}"},
                      2,
                      "cannot read '{in}': No such file or directory"},
        MalformedCase{"unreadable_directory",
                      std::nullopt,
                      {"{dir}", "-o", "{out}"},
                      2,
                      "cannot read '{dir}': it is a directory; expected a GENEPOP, STRUCTURE, VCF or BCF file"},
        MalformedCase{"output_in_missing_folder",
                      "Cats\nfca8\nPop\nx, 0101\n",
                      {"{in}", "-o", "{dir}/no/out.txt"},
                      2,
                      "cannot write '{dir}/no/out.txt': No such file or directory"}),
    [](const ::testing::TestParamInfo<MalformedCase>& test) { return test.param.label; });

}  // namespace
}  // namespace ostrel::convert::testing
