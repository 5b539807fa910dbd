// The batch mode, `ostrel [OPTIONS] DATA`, as scripts and workflow managers run
// it: usage errors refused before anything is read or written, reports
// identical to the interactive run's, exit statuses, a report file that only
// appears when complete, the seed, and the live progress on a terminal.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/console_texts.h"
#include "support/program_run.h"

namespace ostrel::testing {
namespace {

namespace fs = std::filesystem;

// The sample data belong to an end-to-end case in the source tree. Tests copy the file into their
// own TempDir or feed its content to standard input, so the reports, tables and pages they ask for
// land beside the copy and the source tree stays unchanged.
fs::path sampleData() { return testSourceDir() / "e2e" / "cases" / "data_sample_listing" / "sample.txt"; }

// Runs the program with an argument list inside `work`, so relative file names in the arguments
// are resolved there and fileNamesIn(work) afterwards shows what the run left behind. Standard
// input is empty unless a test gives one; a row that names "-" as its data has to pass `input`
// too.
ProgramRun batch(const fs::path& work, const std::vector<std::string>& arguments, const std::string& input = "") {
  return runProgram(ostrelExecutable(), arguments, work, input);
}

// ---------------------------------------------------------------------------
// Usage errors: refused before anything is read or written, exit 2.

struct UsageRow {
  // Becomes the last part of the test's name, so it must be unique among the rows and hold only
  // letters and digits, as GoogleTest demands of parameter names.
  const char* name;
  std::vector<std::string> arguments;  // "DATA" stands for the sample file
  const char* message;                 // the first line on standard error
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of UsageRow. It makes a failing row show its short name instead of a dump of the struct.
void PrintTo(const UsageRow& row, std::ostream* out) { *out << row.name; }

class BatchUsage : public ::testing::TestWithParam<UsageRow> {};

// One run per row in a folder prepared with two files: the data, and old.txt, which plays an
// earlier report in some rows and a partial file of --merge in others. The three outputs a refusal
// can touch are compared whole: the console must be empty, standard error must hold exactly two
// lines, and the folder must be as it was.
TEST_P(BatchUsage, IsRefusedWithItsMessageAndExit2AndNoFileTouched) {
  const UsageRow& row = GetParam();
  TempDir work;
  fs::copy_file(sampleData(), work.path() / "data.txt");
  writeFile(work.path() / "old.txt", "an earlier report\n");
  std::vector<std::string> arguments;
  // Only an argument that is exactly "DATA" is replaced. Rows that need another option to point at
  // the data file, such as PartialIsTheData, write "data.txt" themselves, and both spellings then
  // name the same file.
  for (const std::string& argument : row.arguments) arguments.push_back(argument == "DATA" ? "data.txt" : argument);
  const ProgramRun run = batch(work.path(), arguments);
  EXPECT_EQ(run.exitStatus, 2);
  EXPECT_EQ(run.console, "");
  // The comparison is for the whole text, so a second complaint about the same command line would
  // fail the row. The pointer to --help is common to all rows and is added here; a row's message
  // holds the first line only, without its line end.
  EXPECT_EQ(run.errors, std::string(row.message) + "\nostrel: see 'ostrel --help' for the options\n");
  // The full list of names is compared, not just the absence of new.txt, so a part, a table folder
  // or a temporary file left by a refused run is noticed as well.
  EXPECT_EQ(fileNamesIn(work.path()), (std::vector<std::string>{"data.txt", "old.txt"}));
  // Matters most for the rows that name old.txt as the output, such as ReportReplacesOldReport and
  // MergeWritesOverAPart: the refusal has to come before the file is opened for writing, which
  // would empty it.
  EXPECT_EQ(readFile(work.path() / "old.txt"), "an earlier report\n");
}

// One byte more than the 100 that --comment accepts, so the row tests the edge of the limit.
const std::string k101(101, 'c');
// Sixty letters of two bytes each make 120 bytes. The text is under 100 characters but over 100
// bytes, which shows that the limit counts bytes, and the expected message names 120.
const std::string k60Accents = [] {
  std::string text;
  for (int k = 0; k < 60; ++k) text += "\xC3\xA9";  // é
  return text;
}();

// Number rows mostly sit one step outside a limit: 99 and 10001 replications, seed 2147483647
// against a largest of 2147483646. The replications message depends on the stream: 10001 with the
// exact stream points to --streams independent, while 1000001 with independent streams is beyond
// that limit too. For AlphaTooLowForReplications, 1/0.005 is 200, more than the 100 replications;
// at 0.01 the quotient is 100 and fits. OutputTwice mixes -o and --output= to show that both
// spellings count as one option. Messages name the long form even when the row used the short one.
INSTANTIATE_TEST_SUITE_P(
    Rows, BatchUsage,
    ::testing::Values(
        UsageRow{"GenerationsAboveFour",
                 {"-g", "5", "-o", "new.txt", "DATA"},
                 "ostrel: --generations: '5' is not accepted; give a whole number from 0 to 4"},
        UsageRow{"GenerationsNegative",
                 {"--generations=-1", "-o", "new.txt", "DATA"},
                 "ostrel: --generations: '-1' is not accepted; give a whole number from 0 to 4"},
        UsageRow{"GenerationsNotWhole",
                 {"-g", "2.5", "-o", "new.txt", "DATA"},
                 "ostrel: --generations: '2.5' is not accepted; give a whole number from 0 to 4"},
        UsageRow{"ReplicationsBelow100",
                 {"-r", "99", "-o", "new.txt", "DATA"},
                 "ostrel: --replications: '99' is not accepted; give a whole number from 100 to 10000"},
        UsageRow{"ReplicationsAbove10000",
                 {"--replications", "10001", "-o", "new.txt", "DATA"},
                 "ostrel: --replications: '10001' is not accepted with the exact stream; give a whole number from "
                 "100 to 10000, or add --streams independent for up to 1000000"},
        UsageRow{"AMillionReplicationsWithoutIndependentStreams",
                 {"-r", "1000000", "-o", "new.txt", "DATA"},
                 "ostrel: --replications: '1000000' is not accepted with the exact stream; give a whole number "
                 "from 100 to 10000, or add --streams independent for up to 1000000"},
        UsageRow{"ReplicationsAboveAMillion",
                 {"-r", "1000001", "--streams", "independent", "-o", "new.txt", "DATA"},
                 "ostrel: --replications: '1000001' is not accepted; give a whole number from 100 to 1000000"},
        UsageRow{"UnknownStreams",
                 {"--streams", "parallel", "-o", "new.txt", "DATA"},
                 "ostrel: --streams: 'parallel' is not accepted; give exact or independent"},
        UsageRow{"ShardWithTheExactStream",
                 {"--shard", "1/2", "--partial", "p.part", "DATA"},
                 "ostrel: --shard is accepted only with --streams independent"},
        UsageRow{"MergeWithTheExactStream",
                 {"--merge", "old.txt", "-o", "new.txt", "DATA"},
                 "ostrel: --merge is accepted only with --streams independent"},
        UsageRow{"ShardWithoutPartial",
                 {"--streams", "independent", "--shard", "1/2", "DATA"},
                 "ostrel: --shard needs --partial FILE, the file its results go to"},
        UsageRow{"PartialWithoutShard",
                 {"--streams", "independent", "--partial", "p.part", "DATA"},
                 "ostrel: --partial is accepted only with --shard K/N"},
        UsageRow{"ShardAndMerge",
                 {"--streams", "independent", "--shard", "1/2", "--partial", "p.part", "--merge", "old.txt", "DATA"},
                 "ostrel: --shard and --merge are not accepted together; a run is one or the other"},
        UsageRow{"ShardBeyondItsCount",
                 {"--streams", "independent", "--shard", "3/2", "--partial", "p.part", "DATA"},
                 "ostrel: --shard: '3/2' is not accepted; give K/N, the shard K of N shards, with 1 <= K <= N <= "
                 "100000"},
        UsageRow{"ShardWithAReport",
                 {"--streams", "independent", "--shard", "1/2", "--partial", "p.part", "-o", "new.txt", "DATA"},
                 "ostrel: --output, --tables and --html are not accepted with --shard; the merge writes them"},
        UsageRow{"PartialIsTheData",
                 {"--streams", "independent", "--shard", "1/2", "--partial", "data.txt", "DATA"},
                 "ostrel: --partial: 'data.txt' is the data file; give another name for the part"},
        UsageRow{"ShardOfStandardInput",
                 {"--streams", "independent", "--shard", "1/2", "--partial", "p.part", "-"},
                 "ostrel: --shard needs DATA as a file: every shard and the merge read it and compare its "
                 "fingerprint"},
        UsageRow{"MergeWritesOverAPart",
                 {"--streams", "independent", "--merge", "old.txt", "-o", "old.txt", "DATA"},
                 "ostrel: --output 'old.txt' is the partial file 'old.txt' of --merge"},
        UsageRow{"ReplicationsWithText",
                 {"-r", "12abc", "-o", "new.txt", "DATA"},
                 "ostrel: --replications: '12abc' is not accepted; give a whole number from 100 to 10000"},
        UsageRow{"AlphaZero",
                 {"-a", "0", "-o", "new.txt", "DATA"},
                 "ostrel: --alpha: '0' is not accepted; give a number above 0 and at most 1, such as 0.05"},
        UsageRow{"AlphaAboveOne",
                 {"--alpha=1.5", "-o", "new.txt", "DATA"},
                 "ostrel: --alpha: '1.5' is not accepted; give a number above 0 and at most 1, such as 0.05"},
        UsageRow{"AlphaWithComma",
                 {"-a", "0,05", "-o", "new.txt", "DATA"},
                 "ostrel: --alpha: '0,05' is not accepted; give a number above 0 and at most 1, such as 0.05"},
        UsageRow{"FdrZero",
                 {"--fdr", "0", "-o", "new.txt", "DATA"},
                 "ostrel: --fdr: '0' is not accepted; give a number above 0 and below 1, such as 0.05"},
        UsageRow{"FdrOne",
                 {"--fdr=1", "-o", "new.txt", "DATA"},
                 "ostrel: --fdr: '1' is not accepted; give a number above 0 and below 1, such as 0.05"},
        UsageRow{"AlphaTooLowForReplications",
                 {"--alpha", "0.005", "-r", "100", "-o", "new.txt", "DATA"},
                 "ostrel: --alpha: '0.005' is not accepted with 100 replications; 1/alpha cut to a whole number "
                 "must be at most the replications: give an alpha of at least 0.01 or more replications"},
        UsageRow{"ThreadsZero",
                 {"-t", "0", "-o", "new.txt", "DATA"},
                 "ostrel: --threads: '0' is not accepted; give a whole number from 1 to 256"},
        UsageRow{"SeedZero",
                 {"--seed", "0", "-o", "new.txt", "DATA"},
                 "ostrel: --seed: '0' is not accepted; give a whole number from 1 to 2147483646"},
        UsageRow{"SeedTooLarge",
                 {"--seed", "2147483647", "-o", "new.txt", "DATA"},
                 "ostrel: --seed: '2147483647' is not accepted; give a whole number from 1 to 2147483646"},
        UsageRow{"Comment101Characters",
                 {"-c", k101, "-o", "new.txt", "DATA"},
                 "ostrel: --comment: a comment of 101 bytes is not accepted; give at most 100 bytes (a letter "
                 "outside ASCII, such as an accented one, takes 2 to 4 bytes in UTF-8)"},
        UsageRow{"CommentOf60AccentedLetters",
                 {"-c", k60Accents, "-o", "new.txt", "DATA"},
                 "ostrel: --comment: a comment of 120 bytes is not accepted; give at most 100 bytes (a letter "
                 "outside ASCII, such as an accented one, takes 2 to 4 bytes in UTF-8)"},
        UsageRow{"CommentOfTwoLines",
                 {"-c", "one\ntwo", "-o", "new.txt", "DATA"},
                 "ostrel: --comment: a comment with a line end is not accepted; give one line of at most 100 "
                 "bytes"},
        UsageRow{"UnknownOption", {"--colour", "-o", "new.txt", "DATA"}, "ostrel: unknown option '--colour'"},
        UsageRow{"PopulationOrderWithoutAPage",
                 {"--population-order", "old.txt", "-o", "new.txt", "DATA"},
                 "ostrel: --population-order orders the populations of the page; give --html FILE too"},
        UsageRow{"MisspeltOption",
                 {"--replicates", "200", "-o", "new.txt", "DATA"},
                 "ostrel: unknown option '--replicates'; did you mean '--replications'?"},
        UsageRow{"MisspeltOptionWithItsValue",
                 {"--generation=2", "-o", "new.txt", "DATA"},
                 "ostrel: unknown option '--generation=2'; did you mean '--generations'?"},
        UsageRow{"OptionCutShort",
                 {"--gen", "2", "-o", "new.txt", "DATA"},
                 "ostrel: unknown option '--gen'; did you mean '--generations'?"},
        UsageRow{"MissingValue", {"DATA", "-o"}, "ostrel: --output: no FILE given after it"},
        UsageRow{"MissingNumber", {"-o", "new.txt", "DATA", "-r"}, "ostrel: --replications: no N given after it"},
        UsageRow{"MissingData", {"-o", "new.txt"}, "ostrel: DATA is required"},
        UsageRow{"TwoDataFiles",
                 {"-o", "new.txt", "DATA", "DATA"},
                 "ostrel: 'data.txt' is not accepted; give one DATA file"},
        UsageRow{"ReportIsTheDataFile", {"-o", "data.txt", "DATA"}, "ostrel: --output 'data.txt' is the data file"},
        UsageRow{"ReplicationsTwice",
                 {"-r", "100", "-r", "200", "-o", "new.txt", "DATA"},
                 "ostrel: --replications: given 2 times; give it once"},
        UsageRow{"OutputTwice",
                 {"-o", "new.txt", "--output=other.txt", "DATA"},
                 "ostrel: --output: given 2 times; give it once"},
        UsageRow{"GenerationsThreeTimes",
                 {"-g", "1", "-g", "1", "-g", "2", "-o", "new.txt", "DATA"},
                 "ostrel: --generations: given 3 times; give it once"},
        UsageRow{"AlphaTwice",
                 {"-a", "0.05", "-a", "0.1", "-o", "new.txt", "DATA"},
                 "ostrel: --alpha: given 2 times; give it once"},
        UsageRow{"CommentTwice",
                 {"-c", "a", "-c", "b", "-o", "new.txt", "DATA"},
                 "ostrel: --comment: given 2 times; give it once"},
        UsageRow{"ThreadsTwice",
                 {"-t", "1", "-t", "2", "-o", "new.txt", "DATA"},
                 "ostrel: --threads: given 2 times; give it once"},
        UsageRow{"SeedTwice",
                 {"--seed", "1", "--seed", "2", "-o", "new.txt", "DATA"},
                 "ostrel: --seed: given 2 times; give it once"},
        UsageRow{"TablesTwice",
                 {"--tables", "a", "--tables", "b", "-o", "new.txt", "DATA"},
                 "ostrel: --tables: given 2 times; give it once"},
        UsageRow{"PageTwice",
                 {"--html", "a.html", "--html", "b.html", "-o", "new.txt", "DATA"},
                 "ostrel: --html: given 2 times; give it once"},
        UsageRow{"ReportReplacesOldReport",
                 {"-o", "old.txt", "-g", "9", "DATA"},
                 "ostrel: --generations: '9' is not accepted; give a whole number from 0 to 4"}),
    [](const ::testing::TestParamInfo<UsageRow>& test) { return std::string(test.param.name); });

// Both options are given without DATA, so they must be answered before the check that DATA is
// present, which would otherwise end in exit 2. Their text goes to standard output, where a pager
// or a script can take it, and standard error stays empty.
TEST(BatchUsage, HelpAndVersionGoToStandardOutputWithExit0) {
  TempDir work;
  const ProgramRun help = batch(work.path(), {"--help"});
  EXPECT_EQ(help.exitStatus, 0);
  EXPECT_EQ(help.errors, "");
  EXPECT_NE(help.console.find("Usage: ostrel [OPTIONS] DATA"), std::string::npos) << help.console;
  for (const char* option : {"--output", "--generations", "--replications", "--alpha", "--comment", "--list-data",
                             "--threads", "--seed", "--quiet", "--version"}) {
    EXPECT_NE(help.console.find(option), std::string::npos) << option;
  }
  const ProgramRun version = batch(work.path(), {"-V"});
  EXPECT_EQ(version.exitStatus, 0);
  // Only the program's name and the blank after it are fixed, so a new version number needs no
  // change here.
  EXPECT_TRUE(version.console.starts_with("ostrel ")) << version.console;
  EXPECT_TRUE(fileNamesIn(work.path()).empty());
}

// The entry of `option` in the help: its line and the lines of text under it.
std::string helpEntry(const std::string& help, const std::string& option) {
  // A single pass over the help with one piece of state: `inside` tells whether the lines now
  // being read belong to the entry asked for. An option that the help does not list gives an empty
  // string, which the caller has to check.
  std::string entry;
  bool inside = false;
  for (const std::string& line : textLines(help)) {
    const std::size_t text = line.find_first_not_of(' ');
    // An option line has fewer than four blanks before a dash. The limit separates it from the
    // description lines under it, which are indented further and may themselves begin with a dash,
    // for example when a wrapped line starts with the name of another option.
    const bool optionLine = text != std::string::npos && text < 4 && line[text] == '-';
    if (optionLine) {
      // The names run from the dash to the next blank, so a line such as "  -o,--output FILE"
      // gives "-o,--output". When no blank follows, find returns npos and substr simply stops at
      // the end of the line.
      const std::string names = line.substr(text, line.find(' ', text) - text);
      // Matches an option that stands alone or comes last after a comma. The comma is part of the
      // comparison so that a name which merely ends in the same letters is not taken for the
      // option. An option line for something else sets `inside` to false, which closes the entry
      // before it.
      inside = names == option || names.ends_with("," + option);
    } else if (text == std::string::npos || text < 4) {
      // An empty line or a heading near the left margin ends the entry. A line indented by four
      // blanks or more reaches neither branch and leaves `inside` as it was, which is how the
      // description lines are collected.
      inside = false;
    }
    if (inside) entry += line + "\n";
  }
  return entry;
}

// An option that only works beside another says so in its entry of the help, and without the
// other the run is refused with a message that names it.
TEST(BatchUsage, AnOptionThatNeedsAnotherSaysSoInTheHelp) {
  struct Row {
    const char* option;
    const char* needs;  // as the help names it
    // Arguments that use `option` but leave out what it needs. "DATA" is passed on literally here,
    // unlike in BatchUsage, and no such file exists in the folder.
    std::vector<std::string> without;
    const char* message;  // the first line on standard error
  };
  // --shard appears twice because it depends on two other options, each with its own message. In
  // its second row --streams independent is given, so that the missing --partial is the only thing
  // left to complain about.
  const Row rows[] = {
      {"--population-order",
       "--html",
       {"--population-order", "order.txt", "-o", "new.txt", "DATA"},
       "ostrel: --population-order orders the populations of the page; give --html FILE too"},
      {"--shard",
       "--streams independent",
       {"--shard", "1/2", "--partial", "p.part", "DATA"},
       "ostrel: --shard is accepted only with --streams independent"},
      {"--shard",
       "--partial",
       {"--streams", "independent", "--shard", "1/2", "DATA"},
       "ostrel: --shard needs --partial FILE, the file its results go to"},
      {"--partial",
       "--shard",
       {"--streams", "independent", "--partial", "p.part", "DATA"},
       "ostrel: --partial is accepted only with --shard K/N"},
      {"--merge",
       "--streams independent",
       {"--merge", "p.part", "DATA"},
       "ostrel: --merge is accepted only with --streams independent"},
  };
  // One folder serves all rows and is never given a file, so the single check after the loop
  // covers every run at once.
  TempDir work;
  const std::string help = batch(work.path(), {"--help"}).console;
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.option) + " needs " + row.needs);
    const std::string entry = helpEntry(help, row.option);
    // An empty entry means that the option is not in the help or that the layout helpEntry relies
    // on has changed. The test stops here and prints the whole help, because a search in an empty
    // text would say nothing about the cause.
    ASSERT_FALSE(entry.empty()) << help;
    // The help wraps its text, so a phrase like "--streams independent" may be split over two
    // lines. Each run of blanks and line ends becomes one blank, and those at the start are
    // dropped: "--streams", a line end, six blanks and "independent" are joined as "--streams
    // independent" and the search finds them.
    std::string joined;  // the entry's words on one line
    for (const char c : entry) {
      if (c != ' ' && c != '\n') {
        joined += c;
      } else if (!joined.empty() && joined.back() != ' ') {
        joined += ' ';
      }
    }
    EXPECT_NE(joined.find(row.needs), std::string::npos) << entry;
    // The data file named here is absent, yet exit 2 is expected and not the 1 of an unreadable
    // file: the combination of options is judged before the data are looked for.
    const ProgramRun refused = batch(work.path(), row.without);
    EXPECT_EQ(refused.exitStatus, 2);
    EXPECT_EQ(refused.errors, std::string(row.message) + "\nostrel: see 'ostrel --help' for the options\n");
  }
  EXPECT_TRUE(fileNamesIn(work.path()).empty());
}

#ifdef OSTREL_MAN_DIR
// Built only when the build defines OSTREL_MAN_DIR, the folder that holds the manual pages.
TEST(BatchUsage, ManualPageDescribesBothModesAndEveryOption) {
  const std::string page = readFile(fs::path(OSTREL_MAN_DIR) / "ostrel.1");
  // The page is read as its roff source, not as rendered text. A hyphen that must stay a plain one
  // is written there as a backslash and a dash, so "\\-\\-seed" in C++ looks for \-\-seed in the
  // file.
  for (const char* text :
       {"Interactive mode", "Batch mode", "EXIT STATUS", "OSTREL_THREADS", "\\-\\-seed", "\\-\\-replications"}) {
    EXPECT_NE(page.find(text), std::string::npos) << text;
  }
  EXPECT_FALSE(readFile(fs::path(OSTREL_MAN_DIR) / "ostrel-convert.1").empty());
}
#endif

// ---------------------------------------------------------------------------
// The report of a batch run is the interactive run's, byte for byte.

// The interactive run's report: from its file, or cut from the console between
// the last question and the final prompt.
std::string interactiveReport(const fs::path& work, const std::string& data, bool toFile, bool listing,
                              const std::string& comment, int generationsInPast, int replications,
                              const std::string& alpha) {
  // The answers follow the order of the questions: data file, report file, listing, comment,
  // generations, replications, level, and then the word that ends the final prompt. An empty
  // report name sends the report to the console, and an empty `alpha` accepts the default level. A
  // change to the order of the dialogue has to be made here too.
  const std::string answers = data + "\n" + (toFile ? "interactive.txt" : "") + "\n" + (listing ? "y" : "n") + "\n" +
                              comment + "\n" + std::to_string(generationsInPast) + "\n" + std::to_string(replications) +
                              "\n" + alpha + "\nquit\n";
  const ProgramRun run = runProgram(ostrelExecutable(), work, answers);
  // 8 is the status with which the dialogue ends normally; the batch mode uses 0 for the same
  // outcome. This is an EXPECT, so after a failure the helper still returns a text and the
  // caller's comparison fails as well.
  EXPECT_EQ(run.exitStatus, 8) << run.console;
  if (toFile) return readFile(work / "interactive.txt");
  // The report begins directly after the last question, with nothing between them to skip. The end
  // is searched from the back, so the cut is made at the final prompt even if the same words were
  // to occur earlier in the text.
  const std::size_t from = run.console.find(kAskLevel) + kAskLevel.size();
  const std::size_t to = run.console.rfind(kQuitPrompt);
  return run.console.substr(from, to - from);
}

struct SameReportRow {
  int generationsInPast;
  bool listing;
  // Applies to both runs: either each writes its report to a file of its own, or both write it to
  // standard output.
  bool reportToFile;
};

// Spells the row out, for example "g3_noListing_reportFile" for three generations, no listing and
// a report file. GoogleTest requires unique names of letters, digits and underscores, so a new
// field in SameReportRow that tells two rows apart has to appear here as well.
std::string sameReportName(const ::testing::TestParamInfo<SameReportRow>& info) {
  std::string name = "g";
  name += std::to_string(info.param.generationsInPast);
  name += info.param.listing ? "_listing" : "_noListing";
  name += info.param.reportToFile ? "_reportFile" : "_standardOutput";
  return name;
}

class BatchSameReport : public ::testing::TestWithParam<SameReportRow> {};

// The dialogue's report is made first and serves as the expected text, so nothing is stored that
// would need renewing when the report's wording changes. The two runs write to different files,
// interactive.txt and batch.txt, in the same folder.
TEST_P(BatchSameReport, AsTheInteractiveRunWithTheSameAnswers) {
  const SameReportRow& row = GetParam();
  TempDir work;
  fs::copy_file(sampleData(), work.path() / "sample.txt");
  const std::string comment = "batch against dialogue";
  const std::string expected = interactiveReport(work.path(), "sample.txt", row.reportToFile, row.listing, comment,
                                                 row.generationsInPast, row.generationsInPast >= 3 ? 200 : 100, "0.1");
  // Must ask for the same run as the call above: 200 replications from three generations on and
  // 100 below, level 0.1 and the same comment. A value changed on one side only makes every row
  // fail, since the report shows these settings.
  std::vector<std::string> arguments = {"-g", std::to_string(row.generationsInPast),
                                        "-r", row.generationsInPast >= 3 ? "200" : "100",
                                        "-a", "0.1",
                                        "-c", comment};
  if (row.listing) arguments.push_back("--list-data");
  if (row.reportToFile) arguments.insert(arguments.end(), {"-o", "batch.txt"});
  arguments.push_back("sample.txt");
  const ProgramRun run = batch(work.path(), arguments);
  EXPECT_EQ(run.exitStatus, 0) << run.errors;
  EXPECT_EQ(run.errors, "");
  if (row.reportToFile) {
    // With -o the report goes to the file alone. The batch mode prints none of the dialogue's
    // lines about reading, counting and starting.
    EXPECT_EQ(run.console, "");
    EXPECT_EQ(readFile(work.path() / "batch.txt"), expected);
  } else {
    EXPECT_EQ(run.console, expected);
  }
}

// Ten rows instead of the full twenty: each number of generations is run once to a file and once
// to standard output, and the listing alternates. At 0 generations the file run has the listing
// and the console run has none; at 1 it is the other way round. All four pairs of listing and
// destination therefore occur, and each number of generations is run with and without a listing.
std::vector<SameReportRow> sameReportRows() {
  std::vector<SameReportRow> rows;
  for (int g = 0; g <= 4; ++g) {
    rows.push_back({g, g % 2 == 0, true});
    rows.push_back({g, g % 2 == 1, false});
  }
  return rows;
}

INSTANTIATE_TEST_SUITE_P(Sample, BatchSameReport, ::testing::ValuesIn(sameReportRows()), sameReportName);

// Every end-to-end case whose answers name a data file and take no corrected
// value: the batch report equals the case's expected report.
TEST(BatchSameReport, ReproducesTheExpectedReportOfEveryEndToEndCase) {
  const fs::path cases = testSourceDir() / "e2e" / "cases";
  // Counts the cases that were really compared, since most of the conditions below skip a case
  // silently.
  int compared = 0;
  for (const auto& entry : fs::directory_iterator(cases)) {
    const fs::path source = entry.path();
    const fs::path expectedReport = source / "expected" / "report";
    std::vector<std::string> answers;
    std::string text = readFile(source / "answers");
    for (std::size_t at = 0; answers.size() < 7 && at < text.size();) {
      const std::size_t end = text.find('\n', at);
      answers.push_back(text.substr(at, end - at));
      at = end + 1;
    }
    // Leaves out the cases that have no batch counterpart here: too few answers, an empty data
    // file name (the data then come from standard input), a report not sent to report.txt, or no
    // expected report to compare with. The indexes follow the questions: 0 data, 1 report, 2
    // listing, 3 comment, 4 generations, 5 replications, 6 level.
    if (answers.size() < 7 || answers[0].empty() || answers[1] != "report.txt" || !fs::exists(expectedReport)) continue;
    SCOPED_TRACE(source.filename().string());
    TempDir work;
    fs::copy_file(source / answers[0], work.path() / answers[0]);
    std::vector<std::string> arguments = {"-c", answers[3], "-o", "report.txt"};
    // Only the first letter of the answer is looked at, in either case, so "y", "Yes" and "yes"
    // all become -l and anything else means no listing.
    if (!answers[2].empty() && (answers[2][0] == 'y' || answers[2][0] == 'Y')) arguments.push_back("-l");
    // An empty answer stands for the dialogue's default. The option is then left out rather than
    // filled in, so the comparison also shows that both modes have the same defaults for
    // generations, replications and level.
    if (!answers[4].empty()) arguments.insert(arguments.end(), {"-g", answers[4]});
    if (!answers[5].empty()) arguments.insert(arguments.end(), {"-r", answers[5]});
    if (!answers[6].empty()) arguments.insert(arguments.end(), {"-a", answers[6]});
    arguments.push_back(answers[0]);
    const ProgramRun run = batch(work.path(), arguments);
    EXPECT_EQ(run.exitStatus, 0) << run.errors;
    EXPECT_EQ(readFile(work.path() / "report.txt"), readFile(expectedReport));
    ++compared;
  }
  // Without a lower bound the test would pass when every case is skipped, for example after the
  // case folders are renamed or rearranged.
  EXPECT_GE(compared, 4);
}

// The shared folder is optional: the test is skipped when the folder is absent, and a single
// missing file is passed over.
TEST(BatchSameReport, SharedDataSetsAsTheInteractiveRun) {
  const fs::path shared = sharedDataDir();
  if (shared.empty()) GTEST_SKIP() << "the shared data folder is absent";
  for (const char* name : {"nancycats.txt", "hybridtoy.txt"}) {
    if (!fs::exists(shared / name)) continue;
    SCOPED_TRACE(name);
    TempDir work;
    fs::copy_file(shared / name, work.path() / name);
    const std::string expected = interactiveReport(work.path(), name, true, false, name, 1, 100, "");
    // The first `name` is the value of -c and the second is DATA. Replications and alpha are not
    // given, while the dialogue was told 100 and an empty level, so the batch defaults have to
    // agree with both. The expected text came from a file and this one comes from standard output;
    // the bytes must be the same.
    const ProgramRun run = batch(work.path(), {"-g", "1", "-c", name, name});
    EXPECT_EQ(run.exitStatus, 0) << run.errors;
    EXPECT_EQ(run.console, expected);
  }
}

// The expected report was made from the named file and the batch run reads the same bytes through
// "-". Equality means that the report does not reveal which way the data came in.
TEST(BatchSameReport, DataOnStandardInput) {
  TempDir work;
  fs::copy_file(sampleData(), work.path() / "sample.txt");
  const std::string expected = interactiveReport(work.path(), "sample.txt", true, true, "", 1, 100, "");
  const ProgramRun run = batch(work.path(), {"-g", "1", "-l", "-"}, readFile(sampleData()));
  EXPECT_EQ(run.exitStatus, 0) << run.errors;
  EXPECT_EQ(run.console, expected);
}

// Gzipped data through a pipe are named as such, with the command that decompresses them on the
// way; data whose first byte merely looks like gzip's lose nothing to the look.
TEST(BatchSameReport, GzippedDataOnStandardInputAreRefusedWithTheAdvice) {
  TempDir work;
  fs::copy_file(sampleData(), work.path() / "sample.txt");
  writeFile(work.path() / "report.txt", "an earlier report\n");
  // The shell takes the argument after the script as $0, so the path of the executable reaches the
  // pipeline without being pasted into the script and quoted there. The exit status of a pipeline
  // is that of its last command, here ostrel and not gzip.
  const ProgramRun run =
      runCommand({"/bin/sh", "-c", "gzip -c sample.txt | \"$0\" -o report.txt -", ostrelExecutable()}, work.path(), "",
                 kProgramTimeLimitSeconds, InputKind::pipe);
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.errors,
            "ostrel: standard input is gzip-compressed, and ostrel reads its genotype data as plain text; decompress "
            "it on the way in: gzip -dc FILE.gz | ostrel [OPTIONS] - (compressed VCF goes through ostrel-convert "
            "instead: ostrel-convert FILE.vcf.gz --popmap POPMAP | ostrel [OPTIONS] -)\n");
  EXPECT_EQ(readFile(work.path() / "report.txt"), "an earlier report\n");
  // The gzip file itself on standard input, as with "ostrel - < data.gz".
  ASSERT_EQ(runCommand({"/bin/sh", "-c", "gzip -c sample.txt > sample.txt.gz"}, work.path(), "").exitStatus, 0);
  // The compressed bytes arrive directly, without gzip running at the other end. Only the
  // beginning of the message is checked, as its full text was compared above.
  const ProgramRun redirected = batch(work.path(), {"-o", "report.txt", "-"}, readFile(work.path() / "sample.txt.gz"));
  EXPECT_EQ(redirected.exitStatus, 1);
  EXPECT_TRUE(redirected.errors.starts_with("ostrel: standard input is gzip-compressed")) << redirected.errors;

  // 1f without 8b after it is an odd first byte of a name, read as it stands.
  for (const InputKind kind : {InputKind::pipe, InputKind::file}) {
    // The literal is split after "\x1f" because a hexadecimal escape takes in every hex digit that
    // follows: written in one piece, the "a1" of the name would become part of the escape. Both
    // kinds of input are tried, since a byte that was looked at must still be there for the reader
    // whether or not the input can be rewound.
    const ProgramRun odd = runCommand({ostrelExecutable(), "-l", "-"}, work.path(),
                                      "\x1f"
                                      "a1 north L1 120 124\n",
                                      kProgramTimeLimitSeconds, kind);
    EXPECT_EQ(odd.exitStatus, 0) << odd.errors;
    EXPECT_NE(odd.console.find("\x1f"
                               "a1"),
              std::string::npos);
  }
  // Looking for the gzip mark in an input without a single byte must not fail in its own way: the
  // usual message about missing genotype lines is expected.
  const ProgramRun empty =
      runCommand({ostrelExecutable(), "-"}, work.path(), "", kProgramTimeLimitSeconds, InputKind::pipe);
  EXPECT_EQ(empty.errors, "ostrel: no genotype lines in standard input\n");
}

// ---------------------------------------------------------------------------
// Failures: exit 1, a clear message, no report under the name asked for.

TEST(BatchFailure, ReportOnAFullDiskFailsWithExit1) {
  TempDir work;
  fs::copy_file(sampleData(), work.path() / "sample.txt");
  // A device is written directly: a rename would replace /dev/full itself.
  const ProgramRun named = batch(work.path(), {"-o", "/dev/full", "sample.txt"});
  EXPECT_EQ(named.exitStatus, 1);
  EXPECT_EQ(named.errors, "ostrel: cannot write the report '/dev/full': No space left on device\n");
  // /dev/full must still be a device after the run; a finished temporary file moved to that name
  // would have turned it into a regular file.
  EXPECT_TRUE(fs::is_character_file("/dev/full"));
  // Here the shell opens the device and the program only sees a full standard output. With exec
  // the program takes the shell's place, so the exit status read is the program's own.
  const ProgramRun redirected =
      runProgram("/bin/sh", {"-c", "exec \"$0\" sample.txt > /dev/full", ostrelExecutable()}, work.path(), "");
  EXPECT_EQ(redirected.exitStatus, 1);
  EXPECT_EQ(redirected.errors, "ostrel: cannot write the report to standard output: No space left on device\n");
  // Neither failed run may leave a temporary file behind in the working folder.
  EXPECT_EQ(fileNamesIn(work.path()), std::vector<std::string>{"sample.txt"});
}

TEST(BatchFailure, ReportThroughASymbolicLinkKeepsTheLink) {
  TempDir work;
  fs::copy_file(sampleData(), work.path() / "sample.txt");
  fs::create_directory(work.path() / "reports");
  writeFile(work.path() / "reports" / "latest.txt", "old\n");
  // The link's target is relative to the folder that holds the link. The program therefore has to
  // follow it to reports/latest.txt; renaming a finished file onto report.txt itself would replace
  // the link and leave the old report in place.
  fs::create_symlink("reports/latest.txt", work.path() / "report.txt");
  const ProgramRun run = batch(work.path(), {"-o", "report.txt", "sample.txt"});
  EXPECT_EQ(run.exitStatus, 0) << run.errors;
  EXPECT_TRUE(fs::is_symlink(work.path() / "report.txt"));
  // The closing line of a report shows that the target received the text through to its end, not
  // just its beginning.
  EXPECT_NE(readFile(work.path() / "reports" / "latest.txt").find(" end of output for ostrel "), std::string::npos);
}

TEST(BatchFailure, ReportInAMissingFolderFailsWithExit1AndNoFile) {
  TempDir work;
  fs::copy_file(sampleData(), work.path() / "sample.txt");
  const ProgramRun run = batch(work.path(), {"-o", "missing/report.txt", "sample.txt"});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.console, "");
  EXPECT_EQ(run.errors, "ostrel: cannot create the report 'missing/report.txt': no such folder\n");
  // The missing folder is reported and not created on the user's behalf.
  EXPECT_FALSE(fs::exists(work.path() / "missing"));
}

TEST(BatchFailure, FolderAsDataIsNamedAsAFolder) {
  TempDir work;
  fs::create_directory(work.path() / "data");
  // The same folder is given by a plain name, with a slash at the end and by its absolute path.
  // The message must repeat the name exactly as it was typed and call it a folder in each case.
  for (const std::string& name : {std::string("data"), std::string("data/"), work.path().string()}) {
    const ProgramRun run = batch(work.path(), {"-o", "report.txt", name});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.errors,
              "ostrel: cannot read the data file '" + name + "': it is a folder; give a genotype data file\n");
    EXPECT_EQ(fileNamesIn(work.path()), std::vector<std::string>{"data"});
  }
}

TEST(BatchFailure, UnreadableDataFailsWithExit1) {
  TempDir work;
  const ProgramRun run = batch(work.path(), {"-o", "report.txt", "absent.txt"});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.errors, "ostrel: cannot read the data file 'absent.txt': No such file or directory\n");
  // The report was asked for but the data could not be opened, so not even an empty report.txt may
  // appear.
  EXPECT_EQ(fileNamesIn(work.path()), std::vector<std::string>{});
}

struct NoGenotypesRow {
  const char* name;
  const char* data;
  bool onStandardInput;
  // What standard error holds before the error line, with its line end. It is empty by default, so
  // rows without a warning leave it out.
  const char* warning = "";
};

class BatchNoGenotypes : public ::testing::TestWithParam<NoGenotypesRow> {};

// An input without a usable line counts as a failure in batch mode, whereas the dialogue writes an
// empty report for it. The earlier report must survive, so the data have to be read before the
// report's name is touched.
TEST_P(BatchNoGenotypes, IsAnErrorAndAnEarlierReportSurvives) {
  const NoGenotypesRow& row = GetParam();
  TempDir work;
  // Written even for the row that reads standard input, so that the list of files expected at the
  // end is the same for all rows.
  writeFile(work.path() / "data.txt", row.data);
  writeFile(work.path() / "report.txt", "an earlier report\n");
  const ProgramRun run = batch(work.path(), {"-o", "report.txt", row.onStandardInput ? "-" : "data.txt"},
                               row.onStandardInput ? row.data : "");
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.console, "");
  EXPECT_EQ(run.errors, row.warning + std::string("ostrel: no genotype lines in ") +
                            (row.onStandardInput ? "standard input" : "'data.txt'") + "\n");
  EXPECT_EQ(readFile(work.path() / "report.txt"), "an earlier report\n");
  EXPECT_EQ(fileNamesIn(work.path()), (std::vector<std::string>{"data.txt", "report.txt"}));
}

// Comment lines and empty lines are passed over without a warning, so OnlyComments expects the
// error alone. The line in OnlyShortLines has four fields, one fewer than needed: it is counted in
// the warning, and the error follows because nothing else is left.
INSTANTIATE_TEST_SUITE_P(Rows, BatchNoGenotypes,
                         ::testing::Values(NoGenotypesRow{"EmptyFile", "", false},
                                           NoGenotypesRow{"OnlyComments", "% nothing here\n\n% at all\n", false},
                                           NoGenotypesRow{"EmptyPipe", "", true},
                                           NoGenotypesRow{"OnlyShortLines", "a1 north L1 120\n", false,
                                                          "ostrel: warning: 1 data lines with fewer than five fields "
                                                          "were skipped (the first is line 1)\n"}),
                         [](const ::testing::TestParamInfo<NoGenotypesRow>& test) { return test.param.name; });

// Short lines among good ones are no failure: the run ends with 0 and writes its report. The
// warning goes to standard error, so it cannot mix with a report sent to standard output.
TEST(BatchFailure, ShortLinesWarnOnStandardErrorOnly) {
  TempDir work;
  const fs::path data = testSourceDir() / "e2e" / "cases" / "loader_short_lines_report_file" / "sample.txt";
  fs::copy_file(data, work.path() / "sample.txt");
  const ProgramRun run = batch(work.path(), {"-o", "report.txt", "sample.txt"});
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.console, "");
  EXPECT_TRUE(run.errors.starts_with("ostrel: warning: ")) << run.errors;
  EXPECT_NE(run.errors.find("data lines with fewer than five fields were skipped (the first is line "),
            std::string::npos)
      << run.errors;
  // The first line end is also the last character, so the warning is exactly one line however many
  // data lines were skipped.
  EXPECT_EQ(run.errors.find('\n'), run.errors.size() - 1);
}

// ---------------------------------------------------------------------------
// Another seed

std::string withoutSeedLine(std::string report, const std::string& seed) {
  // The line must match the report's wording to the letter. If it is not found, the report comes
  // back unchanged, and a comparison with a run without --seed then fails instead of hiding the
  // difference.
  const std::string line = " Random number seed: " + seed + ".\n";
  const std::size_t at = report.find(line);
  if (at != std::string::npos) report.erase(at, line.size());
  return report;
}

// 23 is the seed a run uses when none is given. Naming it must therefore change no result; the one
// difference is the line that states the seed, placed directly under the line with the generations
// and iterations.
TEST(BatchSeed, Seed23IsTodaysReportWithTheSeedLine) {
  TempDir work;
  fs::copy_file(sampleData(), work.path() / "sample.txt");
  const ProgramRun plain = batch(work.path(), {"-g", "2", "sample.txt"});
  const ProgramRun seeded = batch(work.path(), {"-g", "2", "--seed", "23", "sample.txt"});
  ASSERT_EQ(seeded.exitStatus, 0);
  EXPECT_NE(seeded.console.find("\n\n Testing for 2 generations into the past; 100 iterations per test.\n"
                                " Random number seed: 23.\n\n\n\n ****"),
            std::string::npos);
  EXPECT_EQ(withoutSeedLine(seeded.console, "23"), plain.console);
}

TEST(BatchSeed, AnotherSeedChangesTheNumbersAndIsStableAcrossRunsAndThreads) {
  TempDir work;
  fs::copy_file(sampleData(), work.path() / "sample.txt");
  const ProgramRun plain = batch(work.path(), {"-g", "1", "sample.txt"});
  const ProgramRun first = batch(work.path(), {"-g", "1", "--seed", "4711", "-t", "1", "sample.txt"});
  const ProgramRun again = batch(work.path(), {"-g", "1", "--seed", "4711", "-t", "2", "sample.txt"});
  const ProgramRun more = batch(work.path(), {"-g", "1", "--seed", "4711", "-t", "4", "sample.txt"});
  ASSERT_EQ(first.exitStatus, 0);
  // The seed line is removed first, since that line alone would make the two texts differ. What
  // remains must differ in the simulated numbers.
  EXPECT_NE(withoutSeedLine(first.console, "4711"), plain.console);
  // The whole text is compared with that of the run on one thread, so neither the numbers nor the
  // order of the rows may depend on how the work is divided.
  EXPECT_EQ(again.console, first.console);
  EXPECT_EQ(more.console, first.console);
}

// ---------------------------------------------------------------------------
// Independent streams

// Every file a folder holds, by name, but the run record (its times differ).
std::vector<std::pair<std::string, std::string>> tablesIn(const fs::path& folder) {
  // Pairs of name and content let a single comparison notice a table that is missing, added or
  // different.
  std::vector<std::pair<std::string, std::string>> files;
  for (const std::string& name : fileNamesIn(folder)) {
    if (name != "run.json") files.emplace_back(name, readFile(folder / name));
  }
  return files;
}

// The page without its line of start time, wall time and threads.
std::string withoutRunTime(std::string page) {
  const std::size_t at = page.find("<p id=\"run-time\">");
  // Erases from the tag up to the line end but not the line end itself, so both pages keep an
  // empty line at the same place and the rest can be compared byte for byte.
  if (at != std::string::npos) page.erase(at, page.find('\n', at) - at);
  return page;
}

// The run on one thread sets the standard for the report, the tables and the page, and the runs on
// 2, 3 and 8 threads are compared with it. Checks against the exact stream are made once, on that
// first run, because the others must equal it anyway.
TEST(BatchStreams, IndependentReportTablesAndPageAreTheSameAtEveryThreadCountAndSayWhereTheNumbersCameFrom) {
  TempDir work;
  fs::copy_file(sampleData(), work.path() / "sample.txt");
  const ProgramRun exact = batch(work.path(), {"-g", "2", "-r", "1000", "sample.txt"});
  std::optional<ProgramRun> first;
  std::vector<std::pair<std::string, std::string>> firstTables;
  std::string firstPage;
  for (const std::string threads : {"1", "2", "3", "8"}) {
    SCOPED_TRACE(threads + " thread(s)");
    // Each thread count gets its own folder and page, so no run overwrites or reuses the output of
    // another.
    const std::string tables = "tables" + threads;
    const std::string page = "page" + threads + ".html";
    const ProgramRun run = batch(work.path(), {"-g", "2", "-r", "1000", "--streams", "independent", "-t", threads,
                                               "--tables", tables, "--html", page, "sample.txt"});
    ASSERT_EQ(run.exitStatus, 0) << run.errors;
    const std::string pageText = readFile(work.path() / page);
    if (!first) {
      first = run;
      firstTables = tablesIn(work.path() / tables);
      firstPage = pageText;
      EXPECT_NE(
          run.console.find("\n\n Testing for 2 generations into the past; 1000 iterations per test.\n"
                           " Random numbers: independent streams per test (Philox4x32-10), seed 23.\n\n\n\n ****"),
          std::string::npos)
          << run.console;
      // The independent streams are announced by their own "Random numbers" line, which names the
      // seed even when none was given. The exact run above has no such line, and this is the one
      // extra line that the count below allows for.
      EXPECT_EQ(run.console.find(" Random number seed:"), std::string::npos);
      EXPECT_NE(run.console, exact.console);
      // The exact report without its own numbers: the same frame, the same tests in the same order.
      EXPECT_EQ(std::count(run.console.begin(), run.console.end(), '\n'),
                std::count(exact.console.begin(), exact.console.end(), '\n') + 1);
      EXPECT_NE(readFile(work.path() / tables / "run.json").find("\"streams\": \"independent\""), std::string::npos);
      continue;
    }
    EXPECT_EQ(run.console, first->console);
    EXPECT_EQ(tablesIn(work.path() / tables), firstTables);
    EXPECT_EQ(withoutRunTime(pageText), withoutRunTime(firstPage));
  }
  const ProgramRun seeded =
      batch(work.path(), {"-g", "2", "-r", "1000", "--streams", "independent", "--seed", "4711", "sample.txt"});
  EXPECT_NE(seeded.console.find(" Random numbers: independent streams per test (Philox4x32-10), seed 4711.\n"),
            std::string::npos);
  EXPECT_NE(seeded.console, first->console);
}

// Leaving --streams out and naming exact must give the same report, and the run record states the
// stream even when the user did not choose it.
TEST(BatchStreams, ExactIsTheDefaultAndRecordedSo) {
  TempDir work;
  fs::copy_file(sampleData(), work.path() / "sample.txt");
  const ProgramRun plain = batch(work.path(), {"-g", "1", "--tables", "t", "sample.txt"});
  const ProgramRun exact = batch(work.path(), {"-g", "1", "--streams", "exact", "sample.txt"});
  ASSERT_EQ(plain.exitStatus, 0);
  EXPECT_EQ(exact.console, plain.console);
  EXPECT_NE(readFile(work.path() / "t" / "run.json").find("\"streams\": \"exact\""), std::string::npos);
}

TEST(BatchStreams, AMillionReplicationsRunWithIndependentStreams) {
  TempDir work;
  fs::copy_file(sampleData(), work.path() / "sample.txt");
  // The level lies right at its limit: 1/0.000001 is 1,000,000, just as many as the replications.
  // One replication fewer would be refused as too few for this alpha.
  const ProgramRun run = batch(
      work.path(), {"-r", "1000000", "-a", "0.000001", "--streams", "independent", "-o", "report.txt", "sample.txt"});
  ASSERT_EQ(run.exitStatus, 0) << run.errors;
  EXPECT_EQ(run.errors, "");
  const std::string report = readFile(work.path() / "report.txt");
  EXPECT_NE(report.find("; 1000000 iterations per test.\n"), std::string::npos);
  // The report prints the level with four decimals, so 0.000001 appears as 0.0000.
  EXPECT_NE(report.find(" * Significance level for power tests is: 0.0000\n"), std::string::npos);
  EXPECT_NE(report.find(" end of output for ostrel "), std::string::npos);
}

// ---------------------------------------------------------------------------
// Live progress on a terminal

TEST(BatchProgress, ShownOnATerminalErasedAtTheEndAndNeverInTheReport) {
  const fs::path shared = sharedDataDir();
  TempDir work;
  fs::copy_file(sampleData(), work.path() / "sample.txt");
  const std::vector<std::string> arguments = {"-g", "4", "-r", "2000", "-o", "report.txt", "sample.txt"};
  const ProgramRun plain = batch(work.path(), arguments);
  // Read before the next run, which writes to the same name.
  const std::string plainReport = readFile(work.path() / "report.txt");
  // The last argument puts a terminal on standard error, the condition for progress to be shown.
  // Everything else is as in the plain run, so the report and the console must not differ.
  const ProgramRun shown = runProgram(ostrelExecutable(), arguments, work.path(), "", true);
  EXPECT_EQ(shown.exitStatus, 0);
  EXPECT_EQ(shown.console, plain.console);
  EXPECT_EQ(readFile(work.path() / "report.txt"), plainReport);
  EXPECT_TRUE(shown.errors.starts_with("\rostrel: reading data")) << shown.errors;
  // A carriage return followed by the terminal's sequence for erasing to the end of the line:
  // whatever was shown last is gone, and the shell's prompt starts on a blank line.
  EXPECT_TRUE(shown.errors.ends_with("\r\x1b[K")) << shown.errors;
  EXPECT_EQ(plain.errors, "");

  // With -q nothing at all may be written, not even the sequence that erases the progress line,
  // although standard error is a terminal again.
  const ProgramRun quiet =
      runProgram(ostrelExecutable(), {"-q", "-o", "report.txt", "sample.txt"}, work.path(), "", true);
  EXPECT_EQ(quiet.exitStatus, 0);
  EXPECT_EQ(quiet.errors, "");
}

TEST(BatchProgress, InteractiveConsoleIsUnchangedWithATerminalOnStandardError) {
  TempDir work;
  fs::copy_file(sampleData(), work.path() / "sample.txt");
  // Sample data, a report file, no listing, the comment "progress", two generations, the defaults
  // for replications and level, then the word that ends the program.
  const std::string answers = "sample.txt\nreport.txt\n\nprogress\n2\n\n\nquit\n";
  const ProgramRun plain = runProgram(ostrelExecutable(), {}, work.path(), answers);
  const std::string plainReport = readFile(work.path() / "report.txt");
  // The empty argument list starts the dialogue. Progress is shown in this mode too, but on
  // standard error only, so the console text and the report have to match those of the run without
  // a terminal.
  const ProgramRun shown = runProgram(ostrelExecutable(), {}, work.path(), answers, true);
  EXPECT_EQ(shown.exitStatus, 8);
  EXPECT_EQ(shown.console, plain.console);
  EXPECT_EQ(readFile(work.path() / "report.txt"), plainReport);
  EXPECT_NE(shown.errors.find("ostrel: "), std::string::npos) << shown.errors;
  EXPECT_TRUE(shown.errors.ends_with("\r\x1b[K")) << shown.errors;
}

}  // namespace
}  // namespace ostrel::testing
