// Whole runs of the built program: each folder under e2e/cases holds the
// answers piped to standard input, the data file they name, and the expected
// console, report and exit status.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/program_run.h"

namespace ostrel::testing {
namespace {

namespace fs = std::filesystem;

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
  TempDir work;
  for (const auto& entry : fs::directory_iterator(source)) {
    if (entry.is_regular_file() && entry.path().filename() != "answers") {
      fs::copy_file(entry.path(), work.path() / entry.path().filename());
    }
  }
  const ProgramRun run = runProgram(ostrelExecutable(), work.path(), readFile(source / "answers"));
  const fs::path expected = source / "expected";
  EXPECT_EQ(run.console, readFile(expected / "console"));
  if (fs::exists(expected / "report")) {
    EXPECT_EQ(readFile(work.path() / "report.txt"), readFile(expected / "report"));
  }
  EXPECT_EQ(std::to_string(run.exitStatus), readFile(expected / "status").substr(0, readFile(expected / "status").find('\n')));
  EXPECT_EQ(run.errors, "");
}

INSTANTIATE_TEST_SUITE_P(Cases, WholeRun, ::testing::ValuesIn(caseNames()),
                         [](const ::testing::TestParamInfo<std::string>& test) { return test.param; });

}  // namespace
}  // namespace ostrel::testing
