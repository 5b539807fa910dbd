// --method analytic: the tables without a simulation. Nothing on standard
// output, every Monte-Carlo column NA, and every other value, the analytic ones
// included, the value a simulating run writes; refused with a report file or
// without a table or page to write.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/program_run.h"

namespace ostrel::testing {
namespace {

namespace fs = std::filesystem;

// The tests copy this listing into a fresh TempDir and run the program there, so their arguments
// can name plain relative files and the source tree stays untouched.
fs::path sampleData() { return testSourceDir() / "e2e" / "cases" / "data_sample_listing" / "sample.txt"; }

// Splits a tab-separated text into rows of cells, keeping the header as row 0. Cells stay text, so
// the tests compare what was printed, format included, and not just the numeric value. An empty
// line gives a row with no cells.
std::vector<std::vector<std::string>> cellsOf(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  for (const std::string& line : textLines(text)) {
    std::vector<std::string> cells;
    std::istringstream fields(line);
    std::string cell;
    while (std::getline(fields, cell, '\t')) cells.push_back(cell);
    // std::getline yields no field after a final tab: "a\t\t" gives "a" and "", and the third,
    // empty cell has to be added here. Without it, a row whose last column is empty would be one
    // cell shorter than the header and fail the size checks.
    if (!line.empty() && line.back() == '\t') cells.emplace_back();
    rows.push_back(cells);
  }
  return rows;
}

// The names must match the header cells exactly. A column not listed is expected to equal the
// simulating run's, so an empty list asks for the whole table to be identical.
struct TableColumns {
  const char* table;
  std::vector<std::string> monteCarlo;  // NA without a simulation
};

TEST(AnalyticMethod, WritesTheSimulatingRunsTablesWithTheMonteCarloColumnsNA) {
  TempDir work;
  fs::copy_file(sampleData(), work.path() / "sample.txt");
  // The reference run: its tables supply the expected value of every cell that is not NA.
  const ProgramRun simulated =
      runProgram(ostrelExecutable(), {"-g", "2", "-r", "200", "--tables", "sim", "sample.txt"}, work.path(), "");
  ASSERT_EQ(simulated.exitStatus, 0) << simulated.errors;
  const ProgramRun analytic = runProgram(
      ostrelExecutable(), {"-g", "2", "--method", "analytic", "--tables", "ana", "--html", "ana.html", "sample.txt"},
      work.path(), "");
  EXPECT_EQ(analytic.exitStatus, 0) << analytic.errors;
  EXPECT_EQ(analytic.console, "");
  EXPECT_EQ(analytic.errors, "");
  EXPECT_TRUE(fs::exists(work.path() / "ana.html"));
  const std::vector<TableColumns> tables = {
      {"power.tsv", {"critical_value", "power"}},
      {"individuals.tsv", {"alpha", "p_value", "q_value", "power", "stars"}},
      {"individual_summary.tsv",
       {"p_value", "q_value", "power", "stars", "p_individual_monte_carlo", "q_individual_monte_carlo"}},
      {"pair_markers.tsv", {}},
  };
  for (const TableColumns& table : tables) {
    SCOPED_TRACE(table.table);
    const auto expected = cellsOf(readFile(work.path() / "sim" / table.table));
    const auto found = cellsOf(readFile(work.path() / "ana" / table.table));
    // These are assertions that stop the test, because the loops below index both tables by the
    // same row; more than one row is needed, or only the header would be compared.
    ASSERT_EQ(found.size(), expected.size());
    ASSERT_GT(found.size(), 1U);
    const std::vector<std::string>& header = expected.front();
    EXPECT_EQ(found.front(), header);
    for (std::size_t r = 1; r < found.size(); ++r) {
      ASSERT_EQ(found[r].size(), header.size()) << "row " << r;
      for (std::size_t c = 0; c < header.size(); ++c) {
        // Looked up by header name and per table, so the position of a column does not matter:
        // "alpha" must be NA in individuals.tsv, while a column of that name in another table
        // would be compared with the simulated value.
        const bool monteCarlo =
            std::find(table.monteCarlo.begin(), table.monteCarlo.end(), header[c]) != table.monteCarlo.end();
        EXPECT_EQ(found[r][c], monteCarlo ? "NA" : expected[r][c]) << "row " << r << ", " << header[c];
      }
    }
  }
  const std::string record = readFile(work.path() / "ana" / "run.json");
  EXPECT_NE(record.find("\"method\": \"analytic\""), std::string::npos) << record;
  EXPECT_NE(record.find("\"random_numbers\": 0"), std::string::npos) << record;
}

// The rows are filled by as many threads as the run has, a (class, sample) at
// a time: the tables must not depend on how many.
TEST(AnalyticMethod, TablesDoNotDependOnTheThreadCount) {
  TempDir work;
  fs::copy_file(sampleData(), work.path() / "sample.txt");
  // Each run writes to its own folder, t1, t3 or t8; the single-threaded one is the reference
  // below.
  for (const char* threads : {"1", "3", "8"}) {
    const ProgramRun run = runProgram(
        ostrelExecutable(),
        {"-g", "2", "-t", threads, "--method", "analytic", "--tables", std::string("t") + threads, "sample.txt"},
        work.path(), "");
    ASSERT_EQ(run.exitStatus, 0) << run.errors;
  }
  for (const char* table : {"power.tsv", "individuals.tsv", "individual_summary.tsv", "pair_markers.tsv"}) {
    const std::string one = readFile(work.path() / "t1" / table);
    // Empty files would also compare equal, so the reference must hold something.
    EXPECT_FALSE(one.empty()) << table;
    EXPECT_EQ(readFile(work.path() / "t3" / table), one) << table;
    EXPECT_EQ(readFile(work.path() / "t8" / table), one) << table;
  }
}

// --no-analytic: the same report and tables, with every analytic column NA.
TEST(AnalyticMethod, NoAnalyticLeavesTheAnalyticColumnsNAAndTheRestAsItWas) {
  TempDir work;
  fs::copy_file(sampleData(), work.path() / "sample.txt");
  // The two runs differ only in --no-analytic, the output names and the extra page, so any other
  // difference in the report or the cells comes from that option.
  const ProgramRun with =
      runProgram(ostrelExecutable(), {"-g", "2", "-r", "200", "-q", "-o", "with.txt", "--tables", "with", "sample.txt"},
                 work.path(), "");
  ASSERT_EQ(with.exitStatus, 0) << with.errors;
  const ProgramRun without = runProgram(ostrelExecutable(),
                                        {"-g", "2", "-r", "200", "-q", "--no-analytic", "-o", "without.txt", "--tables",
                                         "without", "--html", "without.html", "sample.txt"},
                                        work.path(), "");
  ASSERT_EQ(without.exitStatus, 0) << without.errors;
  EXPECT_EQ(without.errors, "");
  EXPECT_EQ(readFile(work.path() / "without.txt"), readFile(work.path() / "with.txt"));
  EXPECT_TRUE(fs::exists(work.path() / "without.html"));
  // Counted over all four tables, to show at the end that the NA check met analytic columns at
  // all.
  std::size_t analyticCells = 0;
  for (const char* table : {"power.tsv", "individuals.tsv", "individual_summary.tsv", "pair_markers.tsv"}) {
    SCOPED_TRACE(table);
    const auto expected = cellsOf(readFile(work.path() / "with" / table));
    const auto found = cellsOf(readFile(work.path() / "without" / table));
    ASSERT_EQ(found.size(), expected.size());
    ASSERT_FALSE(found.empty());
    const std::vector<std::string>& header = expected.front();
    EXPECT_EQ(found.front(), header);
    for (std::size_t r = 1; r < found.size(); ++r) {
      ASSERT_EQ(found[r].size(), header.size()) << "row " << r;
      for (std::size_t c = 0; c < header.size(); ++c) {
        // "power_new" is analytic too, although its name does not say so, and has to be listed
        // apart.
        const bool analytic = header[c].find("analytic") != std::string::npos || header[c] == "power_new";
        analyticCells += analytic ? 1 : 0;
        // The individual's call follows the analytic figures when there are any, else the Monte-Carlo ones.
        if (header[c] == "p_individual" || header[c] == "q_individual") {
          // The expected value comes from the same row of the same run: "p_individual" must repeat
          // the cell under "p_individual_monte_carlo".
          const auto monteCarlo = std::find(header.begin(), header.end(), header[c] + "_monte_carlo");
          // Without that column the subtraction below would give an index one past the end of the
          // row.
          ASSERT_NE(monteCarlo, header.end());
          EXPECT_EQ(found[r][c], found[r][static_cast<std::size_t>(monteCarlo - header.begin())]) << "row " << r;
          continue;
        }
        // The call is left out of the comparison, since it may change when the figures it follows
        // do.
        if (header[c] == "call") continue;
        EXPECT_EQ(found[r][c], analytic ? "NA" : expected[r][c]) << "row " << r << ", " << header[c];
      }
    }
  }
  // Zero here would mean that no header matched and the NA expectation was never tried.
  EXPECT_GT(analyticCells, 0U);
}

// The name becomes part of the test's name, so it must be unique and hold only letters, digits or
// underscores. The message leaves out the "ostrel: " prefix and the closing hint, which the test
// adds.
struct RefusedRow {
  const char* name;
  std::vector<std::string> arguments;
  const char* message;
};

class AnalyticMethodRefused : public ::testing::TestWithParam<RefusedRow> {};

TEST_P(AnalyticMethodRefused, IsAUsageErrorThatWritesNothing) {
  const RefusedRow& row = GetParam();
  TempDir work;
  fs::copy_file(sampleData(), work.path() / "sample.txt");
  const ProgramRun run = runProgram(ostrelExecutable(), row.arguments, work.path(), "");
  // A usage error exits with 2, unlike the status 1 that the batch tests expect when the data or
  // an output file is at fault.
  EXPECT_EQ(run.exitStatus, 2);
  EXPECT_EQ(run.console, "");
  EXPECT_EQ(run.errors, std::string("ostrel: ") + row.message + "\nostrel: see 'ostrel --help' for the options\n");
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(work.path())) files.push_back(entry.path().filename().string());
  // Only the copied input may remain, so not even the folder "out" may have been created. The
  // iteration order is unspecified, which is harmless with a single expected entry.
  EXPECT_EQ(files, std::vector<std::string>{"sample.txt"});
}

// Each row breaks one rule only: the first and third do give --tables, so the missing output
// cannot be what is refused.
INSTANTIATE_TEST_SUITE_P(
    Rows, AnalyticMethodRefused,
    ::testing::Values(
        RefusedRow{"WithAReportFile",
                   {"--method", "analytic", "-o", "report.txt", "--tables", "out", "sample.txt"},
                   "--output is not accepted with --method analytic: the report is defined by the simulation, which "
                   "this method does not run; give --tables or --html"},
        RefusedRow{"WithoutTablesOrPage",
                   {"--method", "analytic", "sample.txt"},
                   "--method analytic writes only the tables and the page; give --tables DIR or --html FILE"},
        RefusedRow{"WithoutAnalyticFigures",
                   {"--method", "analytic", "--no-analytic", "--tables", "out", "sample.txt"},
                   "--no-analytic is not accepted with --method analytic, whose figures are the analytic ones"}),
    [](const ::testing::TestParamInfo<RefusedRow>& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace ostrel::testing
