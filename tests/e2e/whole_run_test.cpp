// Whole runs of the built program: each folder under e2e/cases holds the
// answers piped to standard input, the data file they name, and the expected
// console, report and exit status. A case without an expected report expects
// no report file at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/program_run.h"

namespace ostrel::testing {
namespace {

namespace fs = std::filesystem;

// The name every case gives the report file when it asks for one.
const std::string kReportName = "report.txt";

fs::path casesDir() { return testSourceDir() / "e2e" / "cases"; }

std::vector<std::string> caseNames() {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(casesDir())) {
    if (entry.is_directory()) names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

class WholeRun : public ::testing::TestWithParam<std::string> {};

TEST_P(WholeRun, ReproducesConsoleReportAndStatus) {
  const fs::path source = casesDir() / GetParam();
  const fs::path expected = source / "expected";
  TempDir work;
  std::vector<std::string> filesAfterRun;
  for (const auto& entry : fs::directory_iterator(source)) {
    if (entry.is_regular_file() && entry.path().filename() != "answers") {
      fs::copy_file(entry.path(), work / entry.path().filename().string());
      filesAfterRun.push_back(entry.path().filename().string());
    }
  }
  const bool expectsReport = fs::exists(expected / "report");
  if (expectsReport) filesAfterRun.push_back(kReportName);
  std::sort(filesAfterRun.begin(), filesAfterRun.end());

  const ProgramRun run = runProgram(ostrelExecutable(), work.path(), readFile(source / "answers"));
  EXPECT_FALSE(run.timedOut);
  EXPECT_EQ(run.console, readFile(expected / "console"));
  if (expectsReport) {
    EXPECT_EQ(readFile(work / kReportName), readFile(expected / "report"));
  }
  // No report file where none is expected, and no other file either.
  EXPECT_EQ(work.fileNames(), filesAfterRun);
  EXPECT_EQ(std::to_string(run.exitStatus) + "\n", readFile(expected / "status"));
  EXPECT_EQ(run.errors, "");
}

INSTANTIATE_TEST_SUITE_P(Cases, WholeRun, ::testing::ValuesIn(caseNames()),
                         [](const ::testing::TestParamInfo<std::string>& test) { return test.param; });

}  // namespace
}  // namespace ostrel::testing
