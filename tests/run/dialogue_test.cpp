// The seven questions and the final prompt, as a user sees them: the built
// program runs with the answers piped in, and its whole standard output is
// compared with the expected transcript. The data file is empty, so the
// console shows nothing but the dialogue, the progress messages and the
// prompt, and the report shows the settled values in its summary and notes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/console_texts.h"
#include "support/program_run.h"

namespace ostrel::testing {
namespace {

namespace fs = std::filesystem;

// What the console shows of a run on an empty data file with the report in a file.
const std::string kProgress = kReading + kWriting + kCounting + kStarting;

// Answers for empty.txt and report.txt, then the five others, then the quit line(s).
std::string answers(const std::string& listing, const std::string& comment, const std::string& generations,
                    const std::string& replications, const std::string& level, const std::string& after = "quit\n") {
  return "empty.txt\nreport.txt\n" + listing + "\n" + comment + "\n" + generations + "\n" + replications + "\n" +
         level + "\n" + after;
}

// The console of such a run: the messages after questions 5, 6 and 7, the
// progress, the completion message and the prompt once.
std::string consoleOfRun(const std::string& afterGenerations, const std::string& afterReplications,
                         const std::string& afterLevel) {
  return kAskData + kAskReport + kAskListing + kAskComment + kAskGenerations + afterGenerations + kAskReplications +
         afterReplications + kAskLevel + afterLevel + kProgress + kCompleted + kQuitPrompt;
}

std::string summary(long long generationsInPast, int replications) {
  return "\n\n Testing for " + std::to_string(generationsInPast) + " generations into the past; " +
         std::to_string(replications) + " iterations per test.\n";
}

// The level as the significance note shows it.
std::string note(const std::string& level) { return "\n\n * Significance level for power tests is: " + level + "\n"; }

const std::string kLongDir = "long/" + std::string(200, 'd') + "/" + std::string(200, 'e');

struct Transcript {
  std::string name;
  std::string answers;
  std::string console;
  int status;
  std::vector<std::string> reportHas = {};
  std::vector<std::string> reportLacks = {};
};

std::ostream& operator<<(std::ostream& out, const Transcript& t) { return out << t.name; }

std::string repeatText(const std::string& text, int times) {
  std::string result;
  for (int k = 0; k < times; ++k) result += text;
  return result;
}

std::vector<Transcript> transcripts() {
  const std::string twice = kQuitPrompt + kQuitPrompt;
  // One transcript a row or two: the formatter would give every field a line of its own.
  // clang-format off
  return {
      // Defaults.
      {"DefaultsAfterTheFiles", answers("", "", "", "", ""), consoleOfRun("", "", ""), 8,
       {summary(0, 100), note("0.0500"), "significance level = 0.0500\n\n Generation 0, (no mixture):\n"},
       {"Data:", "Mixture generation"}},

      // Question 3: only the first character counts.
      {"ListingYes", answers("yes", "", "", "", ""), consoleOfRun("", "", ""), 8,
       {"\n Data: \n\n        Pop        Ind     Marker             Genotype \n"}},
      {"ListingCapitalY", answers("Yellow", "", "", "", ""), consoleOfRun("", "", ""), 8, {"\n Data: \n"}},
      {"ListingNo", answers("no", "", "", "", ""), consoleOfRun("", "", ""), 8, {}, {"Data:"}},
      {"ListingBlankThenY", answers(" y", "", "", "", ""), consoleOfRun("", "", ""), 8, {}, {"Data:"}},

      // Question 4: kept whole with its blanks, cut to 100 bytes.
      {"CommentWithBlanks", answers("", "  sampled 2019 ", "", "", ""), consoleOfRun("", "", ""), 8,
       {"\n  sampled 2019 \n\n\n *****"}},
      {"CommentCutTo100", answers("", std::string(60, 'a') + std::string(90, 'b'), "", "", ""),
       consoleOfRun("", "", ""), 8, {std::string(1, '\n') + std::string(60, 'a') + std::string(40, 'b') + "\n\n\n *****"}},
      // The 100 bytes never end inside a UTF-8 character: one that the cut would split goes whole.
      {"CommentCutBeforeASplitAccent", answers("", std::string(99, 'a') + "\xC3\xA9xyz", "", "", ""),
       consoleOfRun("", "", ""), 8, {std::string(1, '\n') + std::string(99, 'a') + "\n\n\n *****"}},
      {"CommentOf60AccentsKeeps50", answers("", repeatText("\xC3\xA9", 60), "", "", ""), consoleOfRun("", "", ""), 8,
       {std::string(1, '\n') + repeatText("\xC3\xA9", 50) + "\n\n\n *****"}},
      {"CommentEndingInAWholeEuroSign", answers("", std::string(97, 'a') + "\xE2\x82\xAC" + "zz", "", "", ""),
       consoleOfRun("", "", ""), 8, {std::string(1, '\n') + std::string(97, 'a') + "\xE2\x82\xAC\n\n\n *****"}},
      {"CommentCutBeforeASplitEuroSign", answers("", std::string(98, 'a') + "\xE2\x82\xAC", "", "", ""),
       consoleOfRun("", "", ""), 8, {std::string(1, '\n') + std::string(98, 'a') + "\n\n\n *****"}},

      // Question 5: at most 4 generations into the past, no lower limit.
      {"Generations4", answers("", "", "4", "", ""), consoleOfRun("", "", ""), 8,
       {summary(4, 100), "\n\n Mixture generation 4:\n"}},
      {"Generations5", answers("", "", "5", "", ""), consoleOfRun(kGenerationsCut, "", ""), 8,
       {summary(4, 100)}, {"Mixture generation 5"}},
      {"Generations100", answers("", "", "100", "", ""), consoleOfRun(kGenerationsCut, "", ""), 8,
       {summary(4, 100)}},
      {"GenerationsBeyondInt32", answers("", "", "99999999999", "", ""), consoleOfRun(kGenerationsCut, "", ""), 8,
       {summary(4, 100)}},
      {"GenerationsAbc", answers("", "", "abc", "", ""), consoleOfRun("", "", ""), 8, {summary(0, 100)}},
      {"Generations2Point9", answers("", "", "2.9", "", ""), consoleOfRun("", "", ""), 8,
       {summary(2, 100), "\n\n Mixture generation 2:\n"}, {"Mixture generation 3"}},
      // No class at all: the power section is its heading alone.
      {"GenerationsMinus1", answers("", "", "-1", "", ""), consoleOfRun("", "", ""), 8,
       {summary(-1, 100),
        "significance level = 0.0500\n\n\n ********************************************************************\n"},
       {"Generation 0"}},
      {"GenerationsBelowInt32", answers("", "", "-99999999999", "", ""), consoleOfRun("", "", ""), 8,
       {summary(-2147483648, 100)}},

      // Question 6: 100 ... 10000, limits taken silently; an empty line is the default.
      {"Replications99", answers("", "", "", "99", ""), consoleOfRun("", kReplicationsRaised, ""), 8,
       {summary(0, 100)}},
      {"Replications100", answers("", "", "", "100", ""), consoleOfRun("", "", ""), 8, {summary(0, 100)}},
      {"Replications10000", answers("", "", "", "10000", ""), consoleOfRun("", "", ""), 8, {summary(0, 10000)}},
      {"Replications10001", answers("", "", "", "10001", ""), consoleOfRun("", kReplicationsCut, ""), 8,
       {summary(0, 10000)}},
      {"ReplicationsBeyondInt32", answers("", "", "", "99999999999", ""), consoleOfRun("", kReplicationsCut, ""), 8,
       {summary(0, 10000)}},
      {"ReplicationsMinus5", answers("", "", "", "-5", ""), consoleOfRun("", kReplicationsRaised, ""), 8,
       {summary(0, 100)}},
      {"ReplicationsAbc", answers("", "", "", "abc", ""), consoleOfRun("", kReplicationsRaised, ""), 8,
       {summary(0, 100)}},
      {"ReplicationsOneBlank", answers("", "", "", " ", ""), consoleOfRun("", kReplicationsRaised, ""), 8,
       {summary(0, 100)}},

      // Question 7: the integer part of 1/level must lie in 1 ... replications.
      {"Level0Point01", answers("", "", "", "", "0.01"), consoleOfRun("", "", ""), 8,
       {note("0.0100"), "significance level = 0.0100\n"}},
      {"Level0Point00999", answers("", "", "", "", "0.00999"), consoleOfRun("", "", ""), 8, {note("0.0100")}},
      {"Level0Point0099", answers("", "", "", "", "0.0099"), consoleOfRun("", "", kLevelTooLow), 8,
       {note("0.0500")}},
      {"Level0Point005With100", answers("", "", "", "", "0.005"), consoleOfRun("", "", kLevelTooLow), 8,
       {note("0.0500")}},
      {"Level0Point005With1000", answers("", "", "", "1000", "0.005"), consoleOfRun("", "", ""), 8,
       {summary(0, 1000), note("0.0050")}},
      {"Level1", answers("", "", "", "", "1"), consoleOfRun("", "", ""), 8, {note("1.0000")}},
      {"Level0Point7", answers("", "", "", "", "0.7"), consoleOfRun("", "", ""), 8, {note("0.7000")}},
      {"Level0Point3", answers("", "", "", "", "0.3"), consoleOfRun("", "", ""), 8, {note("0.3000")}},
      {"Level2", answers("", "", "", "", "2"), consoleOfRun("", "", kLevelOutside), 8, {note("0.0500")}},
      {"LevelMinus1", answers("", "", "", "", "-1"), consoleOfRun("", "", kLevelOutside), 8, {note("0.0500")}},
      {"LevelAbc", answers("", "", "", "", "abc"), consoleOfRun("", "", kLevelTooLow), 8, {note("0.0500")}},
      {"LevelInf", answers("", "", "", "", "inf"), consoleOfRun("", "", kLevelTooLow), 8, {note("0.0500")}},
      {"LevelNan", answers("", "", "", "", "nan"), consoleOfRun("", "", kLevelTooLow), 8, {note("0.0500")}},
      {"LevelHexadecimal", answers("", "", "", "", "0x1p-4"), consoleOfRun("", "", kLevelTooLow), 8,
       {note("0.0500")}},
      {"LevelComma", answers("", "", "", "", "0,05"), consoleOfRun("", "", kLevelTooLow), 8, {note("0.0500")}},
      {"LevelZero", answers("", "", "", "", "0"), consoleOfRun("", "", kLevelTooLow), 8, {note("0.0500")}},
      {"LevelMinusZero", answers("", "", "", "", "-0"), consoleOfRun("", "", kLevelTooLow), 8, {note("0.0500")}},
      // 1/level beyond the 32-bit range, or infinite.
      {"LevelTiny", answers("", "", "", "10000", "1e-300"), consoleOfRun("", "", kLevelTooLow), 8,
       {note("0.0500")}},
      {"LevelDenormal", answers("", "", "", "10000", "1e-320"), consoleOfRun("", "", kLevelTooLow), 8,
       {note("0.0500")}},
      {"LevelOverflowsToInfinity", answers("", "", "", "", "1e999"), consoleOfRun("", "", kLevelOutside), 8,
       {note("0.0500")}},

      // Questions 1 and 2 asked again; the data prompt keeps its leading line end.
      {"MissingDataFileAskedAgain", "nosuch.txt\nadir\nempty.txt\nreport.txt\n\n\n\n\n\nquit\n",
       kAskData + "Can't find data file named nosuch.txt\n" + kAskData + "Can't find data file named adir\n" +
           consoleOfRun("", "", ""),
       8},
      {"UnwritableReportAskedAgain", "empty.txt\nnodir/report.txt\nadir\nreport.txt\n\n\n\n\n\nquit\n",
       kAskData + kAskReport + "Can't create output file named nodir/report.txt\n" + kAskReport +
           "Can't create output file named adir\n" + kAskReport + kAskListing + kAskComment + kAskGenerations +
           kAskReplications + kAskLevel + kProgress + kCompleted + kQuitPrompt,
       8, {summary(0, 100)}},
      // File names are read whole, however long the path.
      {"LongPathsReadWhole", kLongDir + "/data.txt\n" + kLongDir + "/report.txt\n\n\n\n\n\nquit\n",
       consoleOfRun("", "", ""), 8},
      {"LongMissingNameEchoedWhole", kLongDir + "/nosuch.txt\nempty.txt\nreport.txt\n\n\n\n\n\nquit\n",
       kAskData + "Can't find data file named " + kLongDir + "/nosuch.txt\n" + consoleOfRun("", "", ""), 8},

      // Carriage returns before the line feeds belong to the line ends.
      {"AnswersWithCarriageReturns", "empty.txt\r\nreport.txt\r\ny\r\n\r\n4\r\n1000\r\n0.005\r\nquit\r\n",
       consoleOfRun("", "", ""), 8, {"\n\n\n Data: \n", summary(4, 1000), note("0.0050")}},

      // End of input before the last answer.
      {"NoInputAtAll", "", kAskData + kEndOfInput, 1},
      {"InputEndsAtListing", "empty.txt\nreport.txt\n", kAskData + kAskReport + kAskListing + kEndOfInput, 1},
      {"InputEndsAfterMissingDataFile", "nosuch.txt\n",
       kAskData + "Can't find data file named nosuch.txt\n" + kAskData + kEndOfInput, 1},
      {"InputEndsAtLevel", "empty.txt\nreport.txt\n\n\n\n\n", kAllQuestions + kEndOfInput, 1},
      // A last line without a line end is still an answer; the prompt then meets the end.
      {"LastAnswerWithoutLineEnd", "empty.txt\nreport.txt\n\n\n\n\n0.01", consoleOfRun("", "", ""), 8,
       {note("0.0100")}},

      // The final prompt: exactly the four letters quit end the run.
      {"QuitAfterWrongWords", answers("", "", "", "", "", "QUIT\nQuit\nquit.\nquit\n"),
       consoleOfRun("", "", "") + kQuitPrompt + kQuitPrompt + kQuitPrompt, 8},
      {"YesQuitOnOneLine", answers("", "", "", "", "", "yes quit\n"), consoleOfRun("", "", "") + kQuitPrompt, 8},
      {"BlanksAndEmptyLinesBeforeQuit", answers("", "", "", "", "", "\n\n   \t quit\n"), consoleOfRun("", "", ""),
       8},
      {"LongWordIsNotQuit", answers("", "", "", "", "", "quitquitquit\nquit\n"),
       consoleOfRun("", "", "") + kQuitPrompt, 8},
      {"QuitWithoutLineEnd", answers("", "", "", "", "", "quit"), consoleOfRun("", "", ""), 8},
      {"EndOfInputAtPrompt", answers("", "", "", "", "", ""), consoleOfRun("", "", ""), 8},
      {"EndOfInputAfterWrongWord", answers("", "", "", "", "", "stop\n"), consoleOfRun("", "", "") + kQuitPrompt,
       8},

      // A report that cannot be written: said once, in place of the completion
      // message, and the run ends with status 1 however the prompt ends.
      {"ReportOnDevFull", "empty.txt\n/dev/full\n\n\n\n\n\nquit\n",
       kAllQuestions + kProgress + kReportFailed + kQuitPrompt, 1},
      {"ReportOnDevFullWrongWordFirst", "empty.txt\n/dev/full\n\n\n\n\n\nnope\nquit\n",
       kAllQuestions + kProgress + kReportFailed + twice, 1},
      {"ReportOnDevFullEndOfInput", "empty.txt\n/dev/full\n\n\n\n\n\n",
       kAllQuestions + kProgress + kReportFailed + kQuitPrompt, 1},
  };
  // clang-format on
}

class DialogueTranscript : public ::testing::TestWithParam<Transcript> {};

TEST_P(DialogueTranscript, ConsoleStatusAndReport) {
  const Transcript& t = GetParam();
  TempDir work;
  writeFile(work.path() / "empty.txt", "");
  fs::create_directory(work.path() / "adir");
  fs::create_directories(work.path() / kLongDir);
  writeFile(work.path() / kLongDir / "data.txt", "");

  const ProgramRun run = runProgram(ostrelExecutable(), work.path(), t.answers, 120);
  EXPECT_EQ(run.console, t.console);
  EXPECT_EQ(run.exitStatus, t.status);
  EXPECT_EQ(run.errors, "");
  const std::string report = readFile(work.path() / "report.txt");
  for (const std::string& text : t.reportHas) EXPECT_NE(report.find(text), std::string::npos) << "missing: " << text;
  for (const std::string& text : t.reportLacks) EXPECT_EQ(report.find(text), std::string::npos) << "present: " << text;
}

INSTANTIATE_TEST_SUITE_P(Runs, DialogueTranscript, ::testing::ValuesIn(transcripts()),
                         [](const ::testing::TestParamInfo<Transcript>& test) { return test.param.name; });

// A data file in another program's format is refused with the advice and the first question is
// asked again, as for a name that cannot be opened; nothing is read from it or written.
TEST(DialogueForeignData, IsRefusedWithItsHintAndTheFirstQuestionAskedAgain) {
  struct Row {
    const char* file;
    std::string content;  // gzip-compressed when the name ends in .gz
    std::string hint;
  };
  const std::vector<Row> rows = {
      {"cats.gen", "Two cat colonies\nfca8\nfca23\nPop\nN1, 135143 136146\nN2, 135135 000000\n",
       "cats.gen is a GENEPOP file, not ostrel's genotype data; convert it first: ostrel-convert cats.gen -o cats.txt"},
      {"cats.str", "N1 1 1 -9 136 139\nN1 1 1 -9 146 139\nN2 1 1 135 136 141\nN2 1 1 143 146 141\n",
       "cats.str is a STRUCTURE file, not ostrel's genotype data; convert it first (the options name the columns the "
       "file appears to have; its STRUCTURE parameter file settles them): ostrel-convert --popflag cats.str -o "
       "cats.txt"},
      {"calls.vcf",
       "##fileformat=VCFv4.2\n#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\tS1\n1\t100\t.\tA\tC\t.\t.\t."
       "\tGT\t0/1\n",
       "calls.vcf is a VCF file, not ostrel's genotype data; convert it first, with your file of 'sample population' "
       "lines in place of POPMAP: ostrel-convert calls.vcf --popmap POPMAP -o calls.txt"},
      {"own.txt.gz", "N01 north Mic1 120 124\nN02 north Mic1 120 120\n",
       "own.txt.gz is gzip-compressed, and ostrel reads its genotype data as plain text; decompress it first: gzip "
       "-dc own.txt.gz > own.txt"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.file);
    TempDir work;
    writeFile(work.path() / "empty.txt", "");
    const std::string name = row.file;
    if (name.ends_with(".gz")) {
      writeFile(work.path() / "plain", row.content);
      ASSERT_EQ(runCommand({"/bin/sh", "-c", "gzip -c plain > " + name + " && rm plain"}, work.path(), "").exitStatus,
                0);
    } else {
      writeFile(work.path() / name, row.content);
    }
    const auto before = folderSnapshot(work.path());
    const ProgramRun run = runProgram(ostrelExecutable(), work.path(), name + "\n" + answers("", "", "", "", ""), 120);
    EXPECT_EQ(run.console, kAskData + "\n Hint: " + row.hint + "\n" + consoleOfRun("", "", ""));
    EXPECT_EQ(run.exitStatus, 8);
    EXPECT_EQ(folderSnapshot(work.path()).at(name), before.at(name));
    EXPECT_NE(readFile(work.path() / "report.txt").find("Analyses of data for 0 individuals"), std::string::npos);
  }
}

// With an empty answer to the first question the data are the lines of
// standard input that follow the seventh answer.
TEST(DialogueDataOnStandardInput, DataFollowTheAnswers) {
  TempDir work;
  const ProgramRun run = runProgram(ostrelExecutable(), work.path(),
                                    "\n\n\n\n\n\n\n"
                                    "a1 north L1 120 124\n"
                                    "b2 south L1 128 128\n"
                                    "b2 south L2 7 9\n",
                                    120);
  EXPECT_EQ(run.console.substr(0, kAllQuestions.size() + 3), kAllQuestions + "\n\n\n");
  EXPECT_NE(run.console.find("\n\n Analyses of data for 2 individuals and 2 polymorphisms."), std::string::npos);
  // Nothing is left for the final prompt: it ends as if quit was typed.
  const std::string closing =
      "\n ****************** end of output for ostrel ************************"
      "\n ********************************************************************\n\n" +
      kQuitPrompt;
  ASSERT_GE(run.console.size(), closing.size());
  EXPECT_EQ(run.console.substr(run.console.size() - closing.size()), closing);
  EXPECT_EQ(run.exitStatus, 8);
}

// Answers typed one by one, as on a terminal: every prompt must be on the
// console before the program waits for its answer, and the report must be
// complete on disk before the final prompt waits for quit.
TEST(DialogueInteractive, EveryPromptShowsBeforeItsAnswerIsRead) {
  TempDir work;
  writeFile(work.path() / "empty.txt", "");
  InteractiveProgram program(ostrelExecutable(), work.path());

  const std::vector<std::pair<std::string, std::string>> steps = {
      {kAskData, "nosuch.txt\n"},
      {"Can't find data file named nosuch.txt\n" + kAskData, "empty.txt\n"},
      {kAskReport, "report.txt\n"},
      {kAskListing, "\n"},
      {kAskComment, "typed by hand\n"},
      {kAskGenerations, "9\n"},
      {kGenerationsCut + kAskReplications, "\n"},
      {kAskLevel, "\n"},
  };
  std::string expected;
  for (const auto& [shown, answer] : steps) {
    expected += shown;
    ASSERT_EQ(program.consoleOnceItReads(expected), expected);
    program.type(answer);
  }
  expected += kProgress + kCompleted + kQuitPrompt;
  ASSERT_EQ(program.consoleOnceItReads(expected), expected);

  // Waiting for quit: the report is already whole on disk.
  const std::string report = readFile(work.path() / "report.txt");
  EXPECT_EQ(report.substr(0, 17), "\ntyped by hand\n\n\n");
  EXPECT_TRUE(
      report.ends_with(" ****************** end of output for ostrel ************************"
                       "\n ********************************************************************\n\n"));

  program.type("Quit\n");
  expected += kQuitPrompt;
  ASSERT_EQ(program.consoleOnceItReads(expected), expected);
  program.type("quit\n");
  EXPECT_EQ(program.finish(), 8);
}

}  // namespace
}  // namespace ostrel::testing
