// Every output's folder is checked before the data are read: a report, page, tables folder or
// partial file that cannot be written fails at once (exit 1), with the words the failure at the
// end of the run would use, and leaves every file as it was. The data named here do not exist,
// so a run that read them first would name them instead.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/program_run.h"

namespace ostrel::testing {
namespace {

namespace fs = std::filesystem;

struct UnwritableRow {
  const char* name;
  std::function<void(const fs::path&)> setUp;
  std::vector<std::string> arguments;  // the data file, "absent.txt", follows
  const char* message;
  bool needsPermissions = false;  // a folder without write permission binds every user but root
};

void PrintTo(const UnwritableRow& row, std::ostream* out) { *out << row.name; }

class UnwritableOutput : public ::testing::TestWithParam<UnwritableRow> {};

TEST_P(UnwritableOutput, FailsBeforeTheDataAreReadAndTouchesNothing) {
  const UnwritableRow& row = GetParam();
  if (row.needsPermissions && ::geteuid() == 0) GTEST_SKIP() << "root writes into any folder";
  TempDir work;
  writeFile(work / "file.txt", "a file\n");
  if (row.setUp) row.setUp(work.path());
  const auto before = folderSnapshot(work.path());
  std::vector<std::string> arguments = row.arguments;
  arguments.push_back("absent.txt");
  const ProgramRun run = runProgram(ostrelExecutable(), arguments, work.path(), "");
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.console, "");
  EXPECT_EQ(run.errors, "ostrel: " + std::string(row.message) + "\n");
  EXPECT_EQ(folderSnapshot(work.path()), before);
  if (row.needsPermissions) fs::permissions(work / "locked", fs::perms::owner_all);
}

void lockedFolder(const fs::path& work) {
  fs::create_directory(work / "locked");
  fs::permissions(work / "locked", fs::perms::owner_read | fs::perms::owner_exec);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, UnwritableOutput,
    ::testing::Values(
        UnwritableRow{"PageInAMissingFolder",
                      nullptr,
                      {"-o", "/dev/null", "--html", "nosuchdir/p.html"},
                      "cannot write 'nosuchdir/p.html': no such folder"},
        UnwritableRow{"PageUnderAFile",
                      nullptr,
                      {"--html", "file.txt/p.html"},
                      "cannot write 'file.txt/p.html': 'file.txt' is not a folder"},
        UnwritableRow{"PageIsAFolder",
                      [](const fs::path& work) { fs::create_directory(work / "page"); },
                      {"--html", "page"},
                      "cannot write 'page': it is a folder"},
        UnwritableRow{"PageInAFolderWithoutPermission",
                      lockedFolder,
                      {"--html", "locked/p.html"},
                      "cannot write 'locked/p.html': no permission to write in the folder 'locked'",
                      true},
        UnwritableRow{"ReportInAMissingFolder",
                      nullptr,
                      {"-o", "nosuchdir/r.txt"},
                      "cannot create the report 'nosuchdir/r.txt': no such folder"},
        UnwritableRow{"ReportInAFolderWithoutPermission",
                      lockedFolder,
                      {"-o", "locked/r.txt"},
                      "cannot create the report 'locked/r.txt': no permission to write in the folder 'locked'",
                      true},
        UnwritableRow{"TablesFolderIsAFile",
                      nullptr,
                      {"-o", "/dev/null", "--tables", "file.txt"},
                      "cannot write tables into 'file.txt': it is not a folder"},
        UnwritableRow{"TablesFolderUnderAFile",
                      nullptr,
                      {"--tables", "file.txt/out/tables"},
                      "cannot write tables into 'file.txt/out/tables': 'file.txt' is not a folder"},
        UnwritableRow{"TablesFolderInAFolderWithoutPermission",
                      lockedFolder,
                      {"--tables", "locked/new/tables"},
                      "cannot write tables into 'locked/new/tables': no permission to write in the folder 'locked'",
                      true},
        UnwritableRow{"AnalyticPageInAMissingFolder",
                      nullptr,
                      {"--method", "analytic", "--tables", "t", "--html", "nosuchdir/p.html"},
                      "cannot write 'nosuchdir/p.html': no such folder"},
        UnwritableRow{"PartialFileInAMissingFolder",
                      nullptr,
                      {"--streams", "independent", "--shard", "1/2", "--partial", "nosuchdir/p.part"},
                      "cannot create the partial file 'nosuchdir/p.part': no such folder"}),
    [](const ::testing::TestParamInfo<UnwritableRow>& test) { return std::string(test.param.name); });

// What may be written is not refused: missing tables folders are made, a device is written into,
// and a name in the current folder needs no folder part.
TEST(UnwritableOutput, MissingTablesFoldersDevicesAndBareNamesAreAccepted) {
  TempDir work;
  fs::copy_file(testSourceDir() / "e2e" / "cases" / "data_sample_listing" / "sample.txt", work / "d.txt");
  const ProgramRun run = runProgram(
      ostrelExecutable(), {"-q", "-o", "/dev/null", "--tables", "new/deeper/tables", "--html", "p.html", "d.txt"},
      work.path(), "");
  EXPECT_EQ(run.exitStatus, 0) << run.errors;
  EXPECT_TRUE(fs::exists(work / "new" / "deeper" / "tables" / "run.json"));
  EXPECT_TRUE(fs::exists(work / "p.html"));
  // The page may go into the tables folder the run makes, or into a folder on its way.
  for (const char* page : {"made/tables/page.html", "made/page.html"}) {
    SCOPED_TRACE(page);
    const ProgramRun inside =
        runProgram(ostrelExecutable(), {"-q", "-o", "/dev/null", "--tables", "made/tables", "--html", page, "d.txt"},
                   work.path(), "");
    EXPECT_EQ(inside.exitStatus, 0) << inside.errors;
    EXPECT_TRUE(fs::exists(work / page));
    fs::remove_all(work / "made");
  }
}

}  // namespace
}  // namespace ostrel::testing
