// An interactive run interrupted while it writes its report (Ctrl-C, a closed terminal, kill)
// leaves the report file as the dialogue created it, empty, never a report cut mid-line; once the
// report is complete, an interruption at the final prompt leaves it whole.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <thread>

#include "support/console_texts.h"
#include "support/program_run.h"

namespace ostrel::testing {
namespace {

namespace fs = std::filesystem;

fs::path hybridData() { return testSourceDir() / "e2e" / "cases" / "real_hybridtoy_g4_r1000_a01" / "hybridtoy.txt"; }

// Waits until `report` holds something (the run has begun writing it), at most a minute.
bool reportStarted(const fs::path& report) {
  for (int k = 0; k < 6000; ++k) {
    std::error_code ec;
    if (fs::file_size(report, ec) > 0 && !ec) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST(InterruptedRun, LeavesTheReportFileEmptyAsTheDialogueMadeIt) {
  for (const int signalNumber : {SIGINT, SIGHUP, SIGTERM}) {
    SCOPED_TRACE(signalNumber);
    TempDir work;
    fs::copy_file(hybridData(), work / "data.txt");
    InteractiveProgram program(ostrelExecutable(), work.path());
    // Four generations and 10000 replications: seconds of writing, long enough to be caught at it.
    program.type("data.txt\nreport.txt\nyes\ninterrupted\n4\n10000\n\n");
    ASSERT_TRUE(reportStarted(work / "report.txt"));
    ASSERT_TRUE(program.sendSignal(signalNumber));
    EXPECT_EQ(program.finish(), 128 + signalNumber);
    const std::string report = readFile(work / "report.txt");
    EXPECT_EQ(report, "") << report.size() << " bytes left";
  }
}

TEST(InterruptedRun, AtTheFinalPromptLeavesTheCompleteReport) {
  TempDir work;
  fs::copy_file(testSourceDir() / "e2e" / "cases" / "data_sample_listing" / "sample.txt", work / "data.txt");
  InteractiveProgram program(ostrelExecutable(), work.path());
  program.type("data.txt\nreport.txt\n\n\n\n\n\n");
  const std::string end = kCompleted + kQuitPrompt;
  std::string console;
  for (int k = 0; k < 60 && !console.ends_with(end); ++k) console = program.consoleOnceItReads(end, 1);
  ASSERT_TRUE(console.ends_with(end)) << console;
  ASSERT_TRUE(program.sendSignal(SIGINT));
  EXPECT_EQ(program.finish(), 128 + SIGINT);
  EXPECT_TRUE(readFile(work / "report.txt")
                  .ends_with(" ****************** end of output for ostrel ************************\n"
                             " ********************************************************************\n\n"));
}

}  // namespace
}  // namespace ostrel::testing
