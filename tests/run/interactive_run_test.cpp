// The interactive run called in-process: every way it ends comes back to the
// caller as the exit status, with the console it wrote, instead of ending the
// process from inside a question or the final prompt. The built program's
// transcripts are checked end to end in dialogue_test.cpp.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "run/run_driver.h"
#include "support/console_texts.h"
#include "support/test_files.h"
#include "util/exit_status.h"

namespace ostrel::testing {
namespace {

// Two populations of two, one marker: a run of 100 replications in a blink.
const std::string kData =
    "a1 north L1 1 2\n"
    "a2 north L1 1 1\n"
    "b1 south L1 2 2\n"
    "b2 south L1 1 2\n";

// A draw that finds no genotype, as the engine reports it.
PhaseEnd failedDraw(const RunAnswers&, const EngineTuning&, const ReportSink&, const GenotypeData&,
                    const PopulationCounts&, PowerMatrix&, UniformRandom&) {
  DrawFailure failure;
  failure.pure = false;
  failure.randomNum = 0.5;
  return failure;
}

struct InteractiveCase {
  const char* name;
  std::string typed;  // "@" stands for the data file's path, "#" for the report's
  bool drawFails;
  int status;
  std::string consoleEnd;  // what the console ends with
};

std::string withPaths(const std::string& typed, const std::string& data, const std::string& report) {
  std::string text;
  for (const char c : typed) text += c == '@' ? data : c == '#' ? report : std::string(1, c);
  return text;
}

TEST(InteractiveRun, ReturnsItsExitStatus) {
  const std::string drawFailure = "\n\n NO GENOTYPE FOUND!!! randomNum = 0.5000 \n\n";
  const std::vector<InteractiveCase> cases = {
      {"complete report, quit typed", "@\n#\n\n\n\n\n\nquit\n", false, kExitInteractiveDone, kCompleted + kQuitPrompt},
      {"complete report, input ends at the prompt", "@\n#\n\n\n\n\n\n", false, kExitInteractiveDone,
       kCompleted + kQuitPrompt},
      {"other words before quit", "@\n#\n\n\n\n\n\nno\nquit\n", false, kExitInteractiveDone,
       kCompleted + kQuitPrompt + kQuitPrompt},
      {"answers end early", "@\n#\n\n", false, kExitFailure, kAskComment + kEndOfInput},
      {"report that cannot be written", "@\n/dev/full\n\n\n\n\n\nquit\n", false, kExitFailure,
       kReportFailed + kQuitPrompt},
      // The console says what went wrong; the run still ends at its prompt with status 8.
      {"a draw fails", "@\n#\n\n\n\n\n\nquit\n", true, kExitInteractiveDone, kCounting + drawFailure + kQuitPrompt},
  };
  for (const InteractiveCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    writeFile(dir / "data.txt", kData);
    const std::string typed = withPaths(c.typed, (dir / "data.txt").string(), (dir / "report.txt").string());
    std::FILE* in = std::tmpfile();
    std::FILE* console = std::tmpfile();
    ASSERT_NE(in, nullptr);
    ASSERT_NE(console, nullptr);
    std::fputs(typed.c_str(), in);
    std::rewind(in);
    AnalysisEngine engine;
    if (c.drawFails) engine.pairwise = failedDraw;

    const int status = runOstrel(engine, in, console);

    EXPECT_EQ(status, c.status);
    std::fflush(console);
    std::rewind(console);
    std::string shown;
    for (int ch = std::fgetc(console); ch != EOF; ch = std::fgetc(console)) shown.push_back(static_cast<char>(ch));
    ASSERT_GE(shown.size(), c.consoleEnd.size()) << shown;
    EXPECT_EQ(shown.substr(shown.size() - c.consoleEnd.size()), c.consoleEnd);
    std::fclose(in);
    std::fclose(console);
  }
}

}  // namespace
}  // namespace ostrel::testing
