// Hostile input, end to end: each row runs the built program on answers and
// files that a careless or unlucky user could give it, and expects a clear
// message (and the question again where the answer can be mended) or a
// correct report — the console text word for word, and the exit status.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/console_texts.h"
#include "support/program_run.h"

namespace ostrel::testing {
namespace {

namespace fs = std::filesystem;

// A run on a file without data lines, the report in a file: the console after the dialogue.
const std::string kEmptyRun = kReading + kWriting + kCounting + kStarting + kCompleted + kQuitPrompt;

// One population, two individuals, two markers: no pair to simulate, so its
// console lines are few and fixed.
const std::string kNorth = "a1 north L1 120 124\na1 north L2 7 7\nb2 north L1 124 128\n";
const std::string kNorthRun = kReading + kWriting + kCounting + kStarting + "\n Generation 0, population 0 ... \n" +
                              "\n ... individual         a1 ... \n" + "\n ... individual         b2 ... \n" +
                              kCompleted + kQuitPrompt;
const std::string kNorthSummary = "\n\n Analyses of data for 2 individuals and 2 polymorphisms.";

std::string shortLinesWarning(int count, int first) {
  return "\n Warning: " + std::to_string(count) +
         " data lines with fewer than five fields were skipped (the first is line " + std::to_string(first) + ").\n";
}

std::string summary(int individuals, int markers) {
  return "\n\n Analyses of data for " + std::to_string(individuals) + " individuals and " + std::to_string(markers) +
         " polymorphisms.";
}

std::string testingLine(const std::string& generations, int replications) {
  return "\n\n Testing for " + generations + " generations into the past; " + std::to_string(replications) +
         " iterations per test.\n";
}

// Answers for a data file and a report file, then the defaults and quit.
std::string defaultAnswers(const std::string& dataFile) { return dataFile + "\nreport.txt\n\n\n\n\n\nquit\n"; }

// Numeric answers for a run on an empty file, the report in report.txt.
std::string numberAnswers(const std::string& generations, const std::string& replications, const std::string& level) {
  return "empty.txt\nreport.txt\n\n\n" + generations + "\n" + replications + "\n" + level + "\nquit\n";
}

struct BadInput {
  std::string name;
  std::vector<std::pair<std::string, std::string>> files;  // created in the work directory
  std::string answers;                                     // standard input
  std::string console;                                     // expected standard output
  int status = 8;
  std::vector<std::string> reportHas = {};    // texts report.txt must hold
  std::vector<std::string> directories = {};  // created in the work directory
  std::vector<std::string> lockedFiles = {};  // of `files`: made unreadable (mode 000)
};

// Test listings show a row by its name.
void PrintTo(const BadInput& row, std::ostream* out) { *out << row.name; }

// Bytes that are no text at all: control characters, bytes above 127, NUL
// bytes inside names, and a line of such bytes without a blank.
std::string binaryData() {
  using namespace std::string_literals;
  return "\x7f"
         "ELF\x02\x01\x01\x00\x00\x00\x03\x00\x3e\n"s +  // one field: passed over with a warning
         "a\x00one p\xfe\xff L\x01 1\x00x 2\x00y\n"s +   // names with NUL bytes and bytes above 127
         "b\x00two p\xfe\xff L\x01 1\x00x 1\x00x\n"s;
}

std::vector<BadInput> badInputs() {
  const std::string megabyte(std::size_t{1} << 20, 'x');
  std::vector<BadInput> rows;

  // The data file.
  rows.push_back({"DataFileMissing",
                  {{"empty.txt", ""}},
                  "missing.txt\n" + defaultAnswers("empty.txt"),
                  kAskData + "Can't find data file named missing.txt\n" + kAllQuestions + kEmptyRun});
  rows.push_back({"DataFileIsDirectory",
                  {{"empty.txt", ""}},
                  "folder\n" + defaultAnswers("empty.txt"),
                  kAskData + "Can't find data file named folder\n" + kAllQuestions + kEmptyRun,
                  8,
                  {},
                  {"folder"}});
  rows.push_back({"DataFileUnreadable",
                  {{"empty.txt", ""}, {"locked.txt", kNorth}},
                  "locked.txt\n" + defaultAnswers("empty.txt"),
                  kAskData + "Can't find data file named locked.txt\n" + kAllQuestions + kEmptyRun,
                  8,
                  {},
                  {},
                  {"locked.txt"}});
  rows.push_back({"BinaryAndNulBytes",
                  {{"binary.dat", binaryData()}},
                  "binary.dat\nreport.txt\n\nbinary\n\n\n\nquit\n",
                  // A name is printed up to its first NUL byte, but compared whole.
                  kAllQuestions + kReading + shortLinesWarning(1, 1) + kWriting + kCounting + kStarting +
                      "\n Generation 0, population 0 ... \n" + "\n ... individual          a ... \n" +
                      "\n ... individual          b ... \n" + kCompleted + kQuitPrompt,
                  8,
                  {"\nbinary\n", summary(2, 1)}});
  rows.push_back({"MegabyteCommentLine",
                  {{"long.txt", "% " + megabyte + "\n" + kNorth}},
                  defaultAnswers("long.txt"),
                  kAllQuestions + kNorthRun,
                  8,
                  {kNorthSummary}});
  rows.push_back({"MegabyteDataLine",
                  {{"long.txt", kNorth + megabyte + "\n"}},
                  defaultAnswers("long.txt"),
                  kAllQuestions + kReading + shortLinesWarning(1, 4) + kNorthRun.substr(kReading.size()),
                  8,
                  {kNorthSummary}});
  rows.push_back({"MegabyteSixthField",
                  {{"long.txt", "c3 north L2 9 9 " + megabyte + "\n" + kNorth}},
                  defaultAnswers("long.txt"),
                  kAllQuestions + kReading + kWriting + kCounting + kStarting + "\n Generation 0, population 0 ... \n" +
                      "\n ... individual         c3 ... \n" + "\n ... individual         a1 ... \n" +
                      "\n ... individual         b2 ... \n" + kCompleted + kQuitPrompt,
                  8,
                  {summary(3, 2)}});
  rows.push_back({"FewerThanFiveFields",
                  {{"short.txt", "% header\na1 north L1 120\n" + kNorth + "b2 north\n\n"}},
                  defaultAnswers("short.txt"),
                  kAllQuestions + kReading + shortLinesWarning(2, 2) + kNorthRun.substr(kReading.size()),
                  8,
                  {kNorthSummary}});
  rows.push_back({"OnlyBlanks",
                  {{"blanks.txt", "   \n\t\t\n \t \n"}},
                  defaultAnswers("blanks.txt"),
                  kAllQuestions + kReading + shortLinesWarning(3, 1) + kEmptyRun.substr(kReading.size()),
                  8,
                  {summary(0, 0)}});
  // "L*1" with allele "2" and "L" with allele "1*2": keys joined with "*"
  // would collide; every allele must stay with its marker.
  rows.push_back(
      {"MarkerNameWithStar",
       {{"star.txt", "a1 west L*1 2 3\na1 west L 1*2 3\nb2 east L*1 3 3\nb2 east L 1*2 1*2\n"}},
       "star.txt\nreport.txt\nyes\n\n\n\n\nquit\n",
       kAllQuestions + kReading + kWriting + kCounting + "\n ... populations   west and   east, generation 0 ... \n" +
           "\n ... populations   east and   west, generation 0 ... \n" + kStarting +
           "\n Generation 0, population 0 ... \n" + "\n ... individual         a1 ... \n" +
           "\n Generation 0, population 1 ... \n" + "\n ... individual         b2 ... \n" + kCompleted + kQuitPrompt,
       8,
       {"        west         a1        L*1          2          3\n"
        "        west         a1          L        1*2          3\n"
        "        east         b2        L*1          3          3\n"
        "        east         b2          L        1*2        1*2\n",
        summary(2, 2), "\n         west                 east                     2"}});

  // End of input at every question, and at the final prompt.
  const std::vector<std::pair<std::string, std::string>> emptyFile = {{"empty.txt", ""}};
  rows.push_back({"EndOfInputAtDataFile", {}, "", kAskData + kEndOfInput, 1});
  rows.push_back({"EndOfInputAtReportFile", emptyFile, "empty.txt\n", kAskData + kAskReport + kEndOfInput, 1});
  rows.push_back({"EndOfInputAtListing", emptyFile, "empty.txt\nreport.txt\n",
                  kAskData + kAskReport + kAskListing + kEndOfInput, 1});
  // A last line without its line end is still an answer.
  rows.push_back({"EndOfInputAtComment", emptyFile, "empty.txt\nreport.txt\ny",
                  kAskData + kAskReport + kAskListing + kAskComment + kEndOfInput, 1});
  rows.push_back({"EndOfInputAtGenerations", emptyFile, "empty.txt\nreport.txt\n\n\n",
                  kAskData + kAskReport + kAskListing + kAskComment + kAskGenerations + kEndOfInput, 1});
  rows.push_back({"EndOfInputAtReplications", emptyFile, "empty.txt\nreport.txt\n\n\n\n",
                  kAskData + kAskReport + kAskListing + kAskComment + kAskGenerations + kAskReplications + kEndOfInput,
                  1});
  rows.push_back({"EndOfInputAtLevel", emptyFile, "empty.txt\nreport.txt\n\n\n\n\n", kAllQuestions + kEndOfInput, 1});
  rows.push_back({"EndOfInputAtFinalPrompt",
                  emptyFile,
                  "empty.txt\nreport.txt\n\n\n\n\n\n",
                  kAllQuestions + kEmptyRun,
                  8,
                  {summary(0, 0)}});
  rows.push_back({"EndOfInputAtFinalPromptAfterDataOnStandardInput",
                  {},
                  "\nreport.txt\n\n\n\n\n\n" + kNorth,
                  kAllQuestions + kNorthRun,
                  8,
                  {kNorthSummary}});
  // Blanks and line ends alone are no word: the prompt is not written again.
  rows.push_back({"EndOfInputAfterBlanksAtFinalPrompt", emptyFile, "empty.txt\nreport.txt\n\n\n\n\n\n  \n\t\n",
                  kAllQuestions + kEmptyRun, 8});

  // The report file.
  rows.push_back({"ReportOnFullDevice", emptyFile, "empty.txt\n/dev/full\n\n\n\n\n\nquit\n",
                  kAllQuestions + kReading + kWriting + kCounting + kStarting + kReportFailed + kQuitPrompt, 1});
  // Emptying the data file for the report would lose the data: asked again,
  // however the name is spelt.
  rows.push_back({"ReportIsTheDataFile",
                  {{"data.txt", kNorth}},
                  "data.txt\n./data.txt\nreport.txt\n\n\n\n\n\nquit\n",
                  kAskData + kAskReport + "Can't create output file named ./data.txt\n" + kAskReport + kAskListing +
                      kAskComment + kAskGenerations + kAskReplications + kAskLevel + kNorthRun,
                  8,
                  {kNorthSummary}});
  rows.push_back({"ReportInMissingDirectory", emptyFile, "empty.txt\nnodir/report.txt\nreport.txt\n\n\n\n\n\nquit\n",
                  kAskData + kAskReport + "Can't create output file named nodir/report.txt\n" + kAskReport +
                      kAskListing + kAskComment + kAskGenerations + kAskReplications + kAskLevel + kEmptyRun});

  // Numbers far beyond 32 bits: saturated, then held to their limits.
  const std::string huge = "99999999999999999999999999999999";
  rows.push_back({"HugeGenerations",
                  emptyFile,
                  numberAnswers(huge, "", ""),
                  kAskData + kAskReport + kAskListing + kAskComment + kAskGenerations + kGenerationsCut +
                      kAskReplications + kAskLevel + kEmptyRun,
                  8,
                  {testingLine("4", 100)}});
  rows.push_back({"HugeNegativeGenerations",
                  emptyFile,
                  numberAnswers("-" + huge, "", ""),
                  kAllQuestions + kEmptyRun,
                  8,
                  {testingLine("-2147483648", 100)}});
  rows.push_back({"HugeReplications",
                  emptyFile,
                  numberAnswers("", huge, ""),
                  kAskData + kAskReport + kAskListing + kAskComment + kAskGenerations + kAskReplications +
                      kReplicationsCut + kAskLevel + kEmptyRun,
                  8,
                  {testingLine("0", 10000)}});
  rows.push_back({"HugeNegativeReplications",
                  emptyFile,
                  numberAnswers("", "-" + huge, ""),
                  kAskData + kAskReport + kAskListing + kAskComment + kAskGenerations + kAskReplications +
                      kReplicationsRaised + kAskLevel + kEmptyRun,
                  8,
                  {testingLine("0", 100)}});
  rows.push_back({"HugeLevel",
                  emptyFile,
                  numberAnswers("", "", huge),
                  kAllQuestions + kLevelOutside + kEmptyRun,
                  8,
                  {"\n\n * Significance level for power tests is: 0.0500\n"}});
  rows.push_back(
      {"LevelBeyondDoubleRange", emptyFile, numberAnswers("", "", "1e999"), kAllQuestions + kLevelOutside + kEmptyRun});
  rows.push_back({"NegativeLevelBeyondDoubleRange", emptyFile, numberAnswers("", "", "-1e999"),
                  kAllQuestions + kLevelOutside + kEmptyRun});
  rows.push_back(
      {"LevelBelowDoubleRange", emptyFile, numberAnswers("", "", "1e-999"), kAllQuestions + kLevelTooLow + kEmptyRun});
  rows.push_back({"LevelWithQuotientBeyond32Bits", emptyFile, numberAnswers("", "10000", "0.0000000001"),
                  kAllQuestions + kLevelTooLow + kEmptyRun});
  rows.push_back({"HugeAtEveryNumber",
                  emptyFile,
                  numberAnswers(huge, huge, huge),
                  kAskData + kAskReport + kAskListing + kAskComment + kAskGenerations + kGenerationsCut +
                      kAskReplications + kReplicationsCut + kAskLevel + kLevelOutside + kEmptyRun,
                  8,
                  {testingLine("4", 10000)}});
  return rows;
}

class BadInputTable : public ::testing::TestWithParam<BadInput> {};

// Whether a file with mode 000 can still be read: as root it can.
bool permissionsStopReading(const fs::path& file) {
  std::FILE* probe = std::fopen(file.c_str(), "r");
  if (!probe) return true;
  std::fclose(probe);
  return false;
}

TEST_P(BadInputTable, EndsWithClearMessageOrReport) {
  const BadInput& row = GetParam();
  TempDir work;
  for (const auto& [name, content] : row.files) writeFile(work.path() / name, content);
  for (const std::string& name : row.directories) fs::create_directory(work.path() / name);
  for (const std::string& name : row.lockedFiles) {
    fs::permissions(work.path() / name, fs::perms::none);
    if (!permissionsStopReading(work.path() / name)) {
      GTEST_SKIP() << "running as root: mode 000 does not stop reading " << name;
    }
  }
  if (row.answers.find("/dev/full") != std::string::npos && !fs::exists("/dev/full")) {
    GTEST_SKIP() << "this system has no /dev/full";
  }

  const ProgramRun run = runProgram(ostrelExecutable(), work.path(), row.answers);

  EXPECT_EQ(run.console, row.console);
  EXPECT_EQ(run.exitStatus, row.status);
  EXPECT_EQ(run.errors, "");
  const std::string report = readFile(work.path() / "report.txt");
  for (const std::string& text : row.reportHas) {
    EXPECT_NE(report.find(text), std::string::npos) << "report.txt lacks:\n" << text;
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, BadInputTable, ::testing::ValuesIn(badInputs()),
                         [](const ::testing::TestParamInfo<BadInput>& test) { return test.param.name; });

// A marker with 1,000 distinct alleles, each carried once by 500 individuals
// in two populations, at the default answers.
std::string thousandAlleles() {
  std::ostringstream data;
  for (int i = 0; i < 500; ++i) {
    data << "ind" << i + 1 << (i < 250 ? " west" : " east") << " M1 a" << 2 * i + 1 << " a" << 2 * i + 2 << "\n";
  }
  return data.str();
}

TEST(BadInputScale, ThousandAllelesAtOneMarkerFinishInSeconds) {
  // k(k + 1)/2 = 500,500 genotypes: enumerating them for every draw would take
  // minutes; the draw tables take a few megabytes and answer in a few steps.
  TempDir work;
  writeFile(work.path() / "alleles.txt", thousandAlleles());
  const auto start = std::chrono::steady_clock::now();
  const ProgramRun run = runProgram(ostrelExecutable(), work.path(), defaultAnswers("alleles.txt"), 60);
  const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(run.exitStatus, 8);
  EXPECT_LT(seconds, 10.0);
  const std::string report = readFile(work.path() / "report.txt");
  EXPECT_NE(report.find(summary(500, 1)), std::string::npos);
  // One row per individual against the other population, at generation class 0.
  const std::regex row("\n +ind[0-9]+ +(west|east) +(west|east) +0 ");
  const auto rows = std::distance(std::sregex_iterator(report.begin(), report.end(), row), std::sregex_iterator());
  EXPECT_EQ(rows, 500);
}

}  // namespace
}  // namespace ostrel::testing
