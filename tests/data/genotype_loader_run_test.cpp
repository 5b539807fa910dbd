// Whole runs of the built program with the same data given three ways: as a
// named file, redirected on standard input after the dialogue answers, and
// through a real pipe. Loading must read the same lines each time, so console,
// report and exit status are identical.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "support/program_run.h"

namespace ostrel::testing {
namespace {

// Answers after the data-file question: report file, listing, comment, and
// defaults. The comment is five known names, and i01 has no line for m20: a
// second pass that went back to the start of standard input would read the
// comment as a data line and give i01 a genotype there.
const std::string kLaterAnswers = "report.txt\nyes\ni01 p2 m20 100 100\n\n\n\n";

// About 100 KB, more than a pipe holds at once: 60 individuals in three
// populations at 20 markers, some untyped, some lines with CR LF, long comment
// lines, and three lines of fewer than five fields (lines 3, 4 and the last).
std::string generatedData() {
  std::string text = "% generated data for the three ways of giving it\n";
  text.append("%").append(250, '=').append("\n");
  text.append("x north\n \t \n");
  std::uint32_t state = 2024;
  const auto next = [&state](std::uint32_t bound) {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) % bound;
  };
  for (int i = 1; i <= 60; ++i) {
    const std::string individual = std::string(i < 10 ? "i0" : "i").append(std::to_string(i));
    const std::string population = std::string("p").append(std::to_string(i % 3 + 1));
    for (int m = 1; m <= 20; ++m) {
      if (next(17) == 0 || (i == 1 && m == 20)) continue;  // untyped
      const std::string marker = std::string(m < 10 ? "m0" : "m").append(std::to_string(m));
      text.append(individual).append(" ").append(population).append("\t").append(marker);
      text.append(" ").append(std::to_string(100 + 2 * next(6))).append(" ").append(std::to_string(100 + 2 * next(6)));
      text.append(next(7) == 0 ? "\r\n" : "\n");
    }
    text.append("%").append(1200, '-').append("\n");
  }
  text.append("tail line\n");
  return text;
}

struct Outcome {
  std::string console;
  std::string report;
  int status = -1;
};

Outcome runThroughPipe(const std::string& input) {
  TempDir work;
  const ProgramRun run =
      runCommand({ostrelExecutable()}, work.path(), input, kProgramTimeLimitSeconds, InputKind::pipe);
  EXPECT_EQ(run.errors, "");
  return {run.console, readFile(work.path() / "report.txt"), run.exitStatus};
}

Outcome runWithDataFile(const std::string& data) {
  TempDir work;
  writeFile(work.path() / "data.txt", data);
  const ProgramRun run = runProgram(ostrelExecutable(), work.path(), "data.txt\n" + kLaterAnswers + "quit\n");
  EXPECT_EQ(run.errors, "");
  return {run.console, readFile(work.path() / "report.txt"), run.exitStatus};
}

Outcome runWithRedirectedInput(const std::string& data) {
  TempDir work;
  const ProgramRun run = runProgram(ostrelExecutable(), work.path(), "\n" + kLaterAnswers + data);
  EXPECT_EQ(run.errors, "");
  return {run.console, readFile(work.path() / "report.txt"), run.exitStatus};
}

TEST(GenotypeLoaderRun, NamedFileRedirectedInputAndPipeGiveIdenticalRuns) {
  const std::string data = generatedData();
  ASSERT_GT(data.size(), 65536u);
  const Outcome named = runWithDataFile(data);
  const Outcome redirected = runWithRedirectedInput(data);
  const Outcome piped = runThroughPipe("\n" + kLaterAnswers + data);

  // The data file's own run is sane: all 60 individuals, the warning counted
  // from the first line of the data, the final prompt, status 8.
  EXPECT_NE(named.report.find("\n\n Analyses of data for 60 individuals and 20 polymorphisms."), std::string::npos);
  EXPECT_EQ(named.report.substr(0, 21), "\ni01 p2 m20 100 100\n\n");
  EXPECT_EQ(named.report.find("        i01        m20"), std::string::npos);
  EXPECT_NE(
      named.console.find("\n Reading data file ... \n"
                         "\n Warning: 3 data lines with fewer than five fields were skipped (the first is line 3).\n"
                         "\n Writing out data ... \n"),
      std::string::npos);
  EXPECT_EQ(named.status, 8);

  EXPECT_EQ(redirected.report, named.report);
  EXPECT_EQ(redirected.console, named.console);
  EXPECT_EQ(redirected.status, 8);
  EXPECT_EQ(piped.report, named.report);
  EXPECT_EQ(piped.console, named.console);
  EXPECT_EQ(piped.status, 8);
}

}  // namespace
}  // namespace ostrel::testing
