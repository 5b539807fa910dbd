// Usage errors of the command line that used to slip through or be worded
// wrongly, by the built program: each is status 2 with its message, nothing
// read and nothing written (the folder as it was).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/program_run.h"
#include "support/test_files.h"

namespace ostrel::testing {
namespace {

namespace fs = std::filesystem;

// Runs the built program once per row with a command line it must refuse, and compares the outcome
// with that row. Each run gets its own temporary folder with a copy of the sample as d.txt, so the
// data file the arguments name is really there. Exit status, both outputs and the folder's
// contents are all checked.
struct UsageRow {
  const char* name;
  std::vector<std::string> arguments;
  const char* message;
};

void PrintTo(const UsageRow& row, std::ostream* out) { *out << row.name; }

class UsageDetail : public ::testing::TestWithParam<UsageRow> {};

TEST_P(UsageDetail, IsRefusedWithItsMessageAndWritesNothing) {
  const UsageRow& row = GetParam();
  TempDir work;
  fs::copy_file(testSourceDir().parent_path() / "examples" / "sample.txt", work / "d.txt");
  // Taken after the copy, so that d.txt belongs to the state the program must leave as it is.
  const auto before = folderSnapshot(work.path());
  const ProgramRun run = runProgram(ostrelExecutable(), row.arguments, work.path(), "");
  EXPECT_EQ(run.exitStatus, 2);
  EXPECT_EQ(run.console, "");
  // A row holds only the middle of the text. The program's name goes before it and the hint line
  // after it, and comparing the whole string rules out any further output.
  EXPECT_EQ(run.errors, std::string("ostrel: ") + row.message + "\nostrel: see 'ostrel --help' for the options\n");
  EXPECT_EQ(folderSnapshot(work.path()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, UsageDetail,
    ::testing::Values(
        UsageRow{"MergeWithoutParts",
                 {"--streams", "independent", "--merge", "-o", "out.txt", "d.txt"},
                 "--merge: '-o' is an option, not a partial file; give the parts right after --merge (--merge "
                 "parts/*.part)"},
        UsageRow{"QuietTwice", {"-q", "-q", "d.txt"}, "--quiet: given 2 times; give it once"},
        UsageRow{
            "ListTwice", {"-l", "--list-data", "-o", "r.txt", "d.txt"}, "--list-data: given 2 times; give it once"},
        UsageRow{"PartialToStandardOutput",
                 {"--streams", "independent", "--shard", "1/2", "--partial", "-", "d.txt"},
                 "--partial: '-' is not accepted: a part is a file the merge reads; give its name"}),
    [](const ::testing::TestParamInfo<UsageRow>& test) { return test.param.name; });

}  // namespace
}  // namespace ostrel::testing
