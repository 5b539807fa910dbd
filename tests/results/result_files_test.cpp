// Writing the tables folder and the page: all files or none under the names
// asked for, whatever step fails.
#include "results/result_files.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "results/results_fixture.h"
#include "support/program_run.h"

namespace ostrel {
namespace {

namespace fs = std::filesystem;
using testing::fileNamesIn;
using testing::readFile;
using testing::TempDir;
using testing::writeFile;

results_test::HandRun lakes() {
  return results_test::handRun(results_test::kLakes, 2, 100, [](const IndividualTest& test) {
    IndividualRow row;
    row.tailFraction = test.source / 100.0;
    row.tailCount = test.source;
    row.stars = test.source == 0 ? "  **" : "";
    return row;
  });
}

TEST(ResultFiles, WriteTheTablesIntoANewFolderAndThePageBesideIt) {
  TempDir dir;
  const auto run = lakes();
  const ResultsRequest request{dir.path() / "deep" / "tables", dir.path() / "page.html"};
  ASSERT_EQ(writeResultFiles(request, run.input()), std::nullopt);
  EXPECT_EQ(fileNamesIn(dir.path() / "deep" / "tables"),
            (std::vector<std::string>{"best_fit.tsv", "calibration.tsv", "individual_summary.tsv", "individuals.tsv",
                                      "pair_markers.tsv", "populations.tsv", "power.tsv", "run.json"}));
  EXPECT_EQ(fileNamesIn(dir.path()), (std::vector<std::string>{"deep", "page.html"}));
  const auto record = nlohmann::json::parse(readFile(dir.path() / "deep" / "tables" / "run.json"));
  EXPECT_EQ(record["files"].size(), 8u);
  EXPECT_EQ(record["html_page"], (dir.path() / "page.html").string());
  EXPECT_EQ(readFile(dir.path() / "page.html").rfind("<!DOCTYPE html>", 0), 0u);
}

TEST(ResultFiles, TablesAloneOrPageAlone) {
  TempDir dir;
  const auto run = lakes();
  ASSERT_EQ(writeResultFiles(ResultsRequest{dir.path() / "t", std::nullopt}, run.input()), std::nullopt);
  EXPECT_TRUE(nlohmann::json::parse(readFile(dir.path() / "t" / "run.json"))["html_page"].is_null());
  // Goes into the same directory as the call before, so the listing below shows that a page-only
  // request adds one file and leaves "t" in place.
  ASSERT_EQ(writeResultFiles(ResultsRequest{std::nullopt, dir.path() / "p.html"}, run.input()), std::nullopt);
  EXPECT_EQ(fileNamesIn(dir.path()), (std::vector<std::string>{"p.html", "t"}));
}

// The page cannot be written (its folder is missing): the tables folder created for this call
// goes again, and tables written by an earlier run into another folder stay as they were.
TEST(ResultFiles, AFailureLeavesNoTableNoPageAndNoCreatedFolder) {
  TempDir dir;
  const auto run = lakes();
  fs::create_directory(dir.path() / "old");
  writeFile(dir.path() / "old" / "power.tsv", "earlier run\n");

  // Two missing levels are asked for, so the clean-up must remove "new" as well as "tables"; the
  // listing below would show either.
  auto error =
      writeResultFiles(ResultsRequest{dir.path() / "new" / "tables", dir.path() / "missing" / "p.html"}, run.input());
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->message, "cannot write '" + (dir.path() / "missing" / "p.html").string() + "': no such folder");
  EXPECT_EQ(fileNamesIn(dir.path()), (std::vector<std::string>{"old"}));

  // This folder existed before the call and must survive it. Its file bears the name of one of the
  // tables, so a table put in place too early would show as changed content.
  error = writeResultFiles(ResultsRequest{dir.path() / "old", dir.path() / "missing" / "p.html"}, run.input());
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(fileNamesIn(dir.path() / "old"), (std::vector<std::string>{"power.tsv"}));
  EXPECT_EQ(readFile(dir.path() / "old" / "power.tsv"), "earlier run\n");
}

TEST(ResultFiles, ATablesFolderThatIsAFileIsRefused) {
  TempDir dir;
  writeFile(dir.path() / "tables", "a file\n");
  // The temporary run lives until the end of this full statement, so the input made from it stays
  // usable throughout the call.
  const auto error = writeResultFiles(ResultsRequest{dir.path() / "tables", std::nullopt}, lakes().input());
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->message, "cannot write tables into '" + (dir.path() / "tables").string() + "': it is not a folder");
  EXPECT_EQ(readFile(dir.path() / "tables"), "a file\n");
}

TEST(ResultFiles, AFullDiskLeavesNothing) {
  TempDir dir;
  const auto run = lakes();
  rlimit before{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  // By default SIGXFSZ ends the process when a write passes the size limit. Ignored, it lets the
  // write fail with EFBIG, whose text "File too large" is expected below.
  const auto previousHandler = signal(SIGXFSZ, SIG_IGN);
  rlimit small = before;
  // The limit applies to each file's size, not to their sum. Only the soft limit is lowered, so
  // the old value can be set again without privileges.
  small.rlim_cur = 1200;  // enough for the first tables, not for all
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const auto error = writeResultFiles(ResultsRequest{dir.path() / "t", dir.path() / "p.html"}, run.input());
  // Limit and handler belong to the whole process, so both are put back before the assertions: a
  // failing ASSERT returns at once and would leave later tests with the small limit.
  setrlimit(RLIMIT_FSIZE, &before);
  signal(SIGXFSZ, previousHandler);
  ASSERT_TRUE(error.has_value());
  EXPECT_NE(error->message.find("': File too large"), std::string::npos) << error->message;
  EXPECT_TRUE(fileNamesIn(dir.path()).empty());
}

TEST(ResultFiles, RowsOfAnotherRunAreRefusedBeforeAnythingIsWritten) {
  TempDir dir;
  auto run = lakes();
  // Leaves 23 rows for 24 tests.
  run.rows.pop_back();
  const auto error = writeResultFiles(ResultsRequest{dir.path() / "t", dir.path() / "p.html"}, run.input());
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->message,
            "cannot write the result tables: the individual table has fewer rows than the run has tests");
  EXPECT_TRUE(fileNamesIn(dir.path()).empty());
}

// The page and the tables can be staged first and put in place later, for example once the
// report is complete; discarding them leaves nothing.
TEST(ResultFiles, StagedFilesWaitForTheCommit) {
  TempDir dir;
  const auto run = lakes();
  const ResultsRequest request{dir.path() / "t", dir.path() / "p.html"};
  const AnalyticFigures analytic = results_test::analyticFiguresOn(run.input(), 1);
  StagedResults staged;
  ASSERT_EQ(stageResultFiles(request, run.input(), &analytic, staged), std::nullopt);
  EXPECT_FALSE(fs::exists(dir.path() / "p.html"));
  EXPECT_FALSE(fs::exists(dir.path() / "t" / "run.json"));
  discardResultFiles(staged);
  EXPECT_TRUE(fileNamesIn(dir.path()).empty());

  ASSERT_EQ(stageResultFiles(request, run.input(), &analytic, staged), std::nullopt);
  ASSERT_EQ(commitResultFiles(staged), std::nullopt);
  EXPECT_EQ(fileNamesIn(dir.path()), (std::vector<std::string>{"p.html", "t"}));
}

// The wall time the files state is the run's up to the last of them: it is read once every table
// is staged, just before run.json and the page, the two files that state it, are made.
TEST(ResultFiles, TheWallTimeIsReadAfterTheTablesAndIsTheOneRunJsonAndThePageState) {
  TempDir dir;
  const auto run = lakes();
  ResultsRequest request{dir.path() / "t", dir.path() / "p.html"};
  int calls = 0;
  std::size_t stagedWhenRead = 0;
  request.wallTime = [&] {
    ++calls;
    stagedWhenRead = fileNamesIn(dir.path() / "t").size();  // the tables' temporary files
    EXPECT_FALSE(fs::exists(dir.path() / "p.html"));
    return 12.3456;
  };
  ASSERT_EQ(writeResultFiles(request, run.input()), std::nullopt);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(stagedWhenRead, 7u);  // the seven tables, before run.json
  EXPECT_EQ(nlohmann::json::parse(readFile(dir.path() / "t" / "run.json"))["wall_time_seconds"], 12.3456);
  EXPECT_NE(readFile(dir.path() / "p.html").find(", wall time 12.3 s, "), std::string::npos);
}

}  // namespace
}  // namespace ostrel
