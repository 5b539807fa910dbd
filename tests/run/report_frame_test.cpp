// The frame of the report around the analyses, shown by a run on a data file
// without data lines: every fixed text is there, and nothing else. The console
// rule decides where the progress messages go: nowhere while the report is
// standard output, to the console while the report is a file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/console_texts.h"
#include "support/program_run.h"

namespace ostrel::testing {
namespace {

namespace fs = std::filesystem;

// Everything after the comment line "\n<comment>\n" for no data and the
// default answers: banner, summary with 0 and 0, separator, markers heading,
// separator, power heading with the generation 0 table (no rows), separator,
// individual heading, significance note, closing lines.
const std::string kFrameAfterComment =
    "\n\n ********************************************************************"
    "\n ************ ostrel: testing for immigrant ancestry ****************"
    "\n ********************************************************************\n\n"
    "\n\n Analyses of data for 0 individuals and 0 polymorphisms."
    "\n\n Testing for 0 generations into the past; 100 iterations per test.\n"
    "\n\n\n ********************************************************************\n\n\n"
    "\n Number of markers per pair of populations \n"
    "\n First population \tSecond population\t    Markers\t"
    "\n\n\n ********************************************************************\n\n\n"
    "\n Power of likelihood ratio tests for each pair of populations, significance level = 0.0500"
    "\n\n Generation 0, (no mixture):\n"
    "\n\n\n ********************************************************************\n\n\n"
    "\n Individual     Sample     Source  MixGen  ObsRatio    Alpha      Power*  Markers"
    "\n\n * Significance level for power tests is: 0.0500\n"
    "\n\n\n ********************************************************************"
    "\n ****************** end of output for ostrel ************************"
    "\n ********************************************************************\n\n";

// Seven empty answers: data from standard input (here none), report on
// standard output. The console carries the dialogue, the report and the
// prompt, and no progress message; the empty comment gives two line ends.
TEST(ReportFrame, EmptyDataReportOnStandardOutput) {
  TempDir work;
  const ProgramRun run = runProgram(ostrelExecutable(), work.path(), "\n\n\n\n\n\n\n", 120);
  EXPECT_EQ(run.console, kAllQuestions + "\n\n" + kFrameAfterComment + kQuitPrompt);
  EXPECT_EQ(run.exitStatus, 8);
  EXPECT_EQ(run.errors, "");
}

TEST(ReportFrame, EmptyFileReportOnStandardOutputWithComment) {
  TempDir work;
  writeFile(work.path() / "empty.txt", "% only a comment line\n\n");
  const ProgramRun run =
      runProgram(ostrelExecutable(), work.path(), "empty.txt\n\nyes\nframe on stdout\n\n\n\nquit\n", 120);
  EXPECT_EQ(run.console, kAllQuestions +
                             "\nframe on stdout\n"
                             "\n Data: \n\n        Pop        Ind     Marker             Genotype \n" +
                             kFrameAfterComment + kQuitPrompt);
  EXPECT_EQ(run.exitStatus, 8);
}

// The report in a file (which held older text: it is emptied): the console
// gets the progress messages and the completion message instead.
TEST(ReportFrame, EmptyFileReportInFile) {
  TempDir work;
  writeFile(work.path() / "empty.txt", "");
  writeFile(work.path() / "report.txt", std::string(10000, 'x'));
  const ProgramRun run =
      runProgram(ostrelExecutable(), work.path(), "empty.txt\nreport.txt\n\nframe in a file\n\n\n\nquit\n", 120);
  EXPECT_EQ(run.console, kAllQuestions + kReading + kWriting + kCounting + kStarting + kCompleted + kQuitPrompt);
  EXPECT_EQ(readFile(work.path() / "report.txt"), "\nframe in a file\n" + kFrameAfterComment);
  EXPECT_EQ(run.exitStatus, 8);
}

// The example file shipped for the first run gives a complete report quickly.
TEST(ReportFrame, ExampleDataFileRunsWithDefaultAnswers) {
  const fs::path example = testSourceDir().parent_path() / "examples" / "sample.txt";
  ASSERT_TRUE(fs::exists(example)) << example;
  TempDir work;
  fs::copy_file(example, work.path() / "sample.txt");
  const ProgramRun run = runProgram(ostrelExecutable(), work.path(), "sample.txt\nreport.txt\n\n\n\n\n\nquit\n", 120);
  EXPECT_EQ(run.exitStatus, 8);
  EXPECT_TRUE(run.console.ends_with(kCompleted + kQuitPrompt));
  const std::string report = readFile(work.path() / "report.txt");
  EXPECT_NE(report.find("\n\n Analyses of data for 12 individuals and 4 polymorphisms."), std::string::npos);
  EXPECT_TRUE(
      report.ends_with("\n ****************** end of output for ostrel ************************"
                       "\n ********************************************************************\n\n"));
}

}  // namespace
}  // namespace ostrel::testing
