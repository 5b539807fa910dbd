// --tables and --html in a batch run: they change no byte of the report, the
// standard streams or the exit status, they do not depend on the thread count,
// and a failed run leaves none of them behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/program_run.h"

namespace ostrel::testing {
namespace {

namespace fs = std::filesystem;

fs::path sampleData() { return testSourceDir() / "e2e" / "cases" / "data_sample_listing" / "sample.txt"; }

const std::vector<std::string> kTables = {"best_fit.tsv",    "calibration.tsv",  "individual_summary.tsv",
                                          "individuals.tsv", "pair_markers.tsv", "populations.tsv",
                                          "power.tsv",       "run.json"};

// A run without tables or page sets the reference report and streams; runs on one and two threads
// must then match it, and their tables and pages must match each other.
TEST(BatchResults, TablesAndPageChangeNothingOfTheRunAndNotWithThreads) {
  TempDir work;
  fs::copy_file(sampleData(), work.path() / "sample.txt");
  const std::vector<std::string> answers = {"-g", "2", "-r", "200", "-c", "tables"};
  std::vector<std::string> plainArguments = answers;
  plainArguments.insert(plainArguments.end(), {"-o", "plain.txt", "sample.txt"});
  const ProgramRun plain = runProgram(ostrelExecutable(), plainArguments, work.path(), "");
  ASSERT_EQ(plain.exitStatus, 0) << plain.errors;

  // Slot 0 holds the output of the one-thread run and slot 1 that of the two-thread run, kept
  // until both are done and can be compared.
  std::string tables[2];
  std::string pages[2];
  int slot = 0;
  for (const char* threads : {"1", "2"}) {
    SCOPED_TRACE(std::string("threads ") + threads);
    const std::string folder = std::string("tables-") + threads;
    std::vector<std::string> arguments = answers;
    // The page is placed inside the tables folder, which does not exist yet, so the run has to
    // create that folder before it writes the page.
    arguments.insert(arguments.end(), {"-t", threads, "--tables", folder, "--html", folder + "/page.html", "-o",
                                       std::string("report-") + threads + ".txt", "sample.txt"});
    const ProgramRun run = runProgram(ostrelExecutable(), arguments, work.path(), "");
    EXPECT_EQ(run.exitStatus, 0) << run.errors;
    EXPECT_EQ(run.console, plain.console);
    EXPECT_EQ(run.errors, plain.errors);
    EXPECT_EQ(readFile(work.path() / (std::string("report-") + threads + ".txt")), readFile(work.path() / "plain.txt"));
    // The page's name is appended and the list sorted again, since page.html belongs between
    // pair_markers.tsv and power.tsv rather than at the end.
    std::vector<std::string> expected = kTables;
    expected.push_back("page.html");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(fileNamesIn(work.path() / folder), expected);
    for (const std::string& table : kTables) {
      // The tables are joined in the fixed order of kTables, so one string comparison covers them
      // all. run.json must exist but is left out of the comparison between thread counts.
      if (table != "run.json") tables[slot] += readFile(work.path() / folder / table);
    }
    pages[slot] = readFile(work.path() / folder / "page.html");
    // Everything that differs between two runs of the same data sits in one element.
    const std::size_t from = pages[slot].find("id=\"run-time\"");
    // This has to stop the test on a miss, because erase throws when its start position is npos.
    ASSERT_NE(from, std::string::npos);
    // Cuts from the id attribute up to the next tag: in id="run-time">12 s</td> everything before
    // </td> goes. The rest of the page, including the element's opening characters, is still
    // compared.
    pages[slot].erase(from, pages[slot].find('<', from) - from);
    ++slot;
  }
  EXPECT_EQ(tables[0], tables[1]);
  EXPECT_EQ(pages[0], pages[1]);
}

// The wall time run.json and the page state is the run's as a user times it, from the program's
// start to its last file, for a simulating and an analytic run alike: never a part of it.
TEST(BatchResults, TheWallTimeIsTheWholeRunsAsTimedFromOutside) {
  TempDir work;
  fs::copy_file(testSourceDir() / "e2e" / "cases" / "real_hybridtoy_g4_r1000_a01" / "hybridtoy.txt",
                work.path() / "sample.txt");
  // Long enough (about a second) for a part left out to show beside the cost of a process.
  const std::vector<std::vector<std::string>> runs = {
      {"-g", "4", "-r", "5000", "-t", "1", "-o", "/dev/null"},
      {"--method", "analytic", "-g", "4", "-t", "1"},
  };
  for (std::vector<std::string> arguments : runs) {
    SCOPED_TRACE(arguments.front());
    arguments.insert(arguments.end(), {"-q", "--tables", "t", "--html", "p.html", "sample.txt"});
    const auto before = std::chrono::steady_clock::now();
    const ProgramRun run = runProgram(ostrelExecutable(), arguments, work.path(), "");
    const double outside = std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
    ASSERT_EQ(run.exitStatus, 0) << run.errors;
    const double stated = nlohmann::json::parse(readFile(work.path() / "t" / "run.json"))["wall_time_seconds"];
    EXPECT_LE(stated, outside);
    // Starting and ending a process, outside the program's own clock, takes a few milliseconds
    // (more on a loaded machine); everything else is inside. With the sanitizers, their start and
    // the leak check at the exit take seconds of their own.
#ifndef OSTREL_SANITIZED
    EXPECT_GE(stated, 0.7 * outside - 0.1) << "outside " << outside;
#endif
    char shown[64];
    std::snprintf(shown, sizeof shown, ", wall time %.1f s, ", stated);
    EXPECT_NE(readFile(work.path() / "p.html").find(shown), std::string::npos) << shown;
  }
}

// --population-order: the page shows the populations in the file's order, says which it left
// out, and a name the data do not have stops the run before anything is written.
TEST(BatchResults, ThePopulationOrderReachesThePage) {
  TempDir work;
  fs::copy_file(sampleData(), work.path() / "sample.txt");
  writeFile(work.path() / "order.txt", "% the lakes\nsouth\n");
  const ProgramRun run =
      runProgram(ostrelExecutable(),
                 {"-q", "--method", "analytic", "--html", "p.html", "--population-order", "order.txt", "sample.txt"},
                 work.path(), "");
  ASSERT_EQ(run.exitStatus, 0) << run.errors;
  EXPECT_EQ(run.errors,
            "ostrel: warning: --population-order 'order.txt' leaves out 1 of the 2 populations (north); they follow in "
            "the data's order\n");
  EXPECT_NE(readFile(work.path() / "p.html").find("\"populations\":[\"south\",\"north\"]"), std::string::npos);

  writeFile(work.path() / "order.txt", "south\nnorht\n");
  const ProgramRun wrong =
      runProgram(ostrelExecutable(),
                 {"-q", "--method", "analytic", "--html", "q.html", "--population-order", "order.txt", "sample.txt"},
                 work.path(), "");
  EXPECT_EQ(wrong.exitStatus, 1);
  EXPECT_EQ(wrong.errors,
            "ostrel: --population-order 'order.txt': line 2 names 'norht', no population of the data; did you mean "
            "'north'?\n");
  EXPECT_FALSE(fs::exists(work.path() / "q.html"));
}

// With no -o the report goes to standard output, so comparing the console compares the report
// itself. The exact folder listing also shows that no page is written unless asked for.
TEST(BatchResults, TablesToStandardOutputRunToo) {
  TempDir work;
  fs::copy_file(sampleData(), work.path() / "sample.txt");
  const ProgramRun plain = runProgram(ostrelExecutable(), {"sample.txt"}, work.path(), "");
  const ProgramRun run = runProgram(ostrelExecutable(), {"--tables", "out", "sample.txt"}, work.path(), "");
  EXPECT_EQ(run.exitStatus, 0) << run.errors;
  EXPECT_EQ(run.console, plain.console);
  EXPECT_EQ(fileNamesIn(work.path() / "out"), kTables);
}

// Provenance end to end: the comment and where the data came from reach run.json and the page,
// for data from a file and from standard input ("-").
TEST(BatchResults, TheCommentAndTheDataSourceReachTheRecordAndThePage) {
  struct Case {
    const char* data;
    const char* expectedFileJson;  // run.json's data_file field, as dumped
    const char* expectedSource;
    const char* shownName;
  };
  // The null for standard input is unquoted, so a file name spelled "null" or an empty string
  // would not match.
  const Case cases[] = {{"sample.txt", "\"data_file\": \"sample.txt\"", "file", "sample.txt"},
                        {"-", "\"data_file\": null", "standard input", "standard input"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data);
    TempDir work;
    fs::copy_file(sampleData(), work.path() / "sample.txt");
    // The data are piped in for both cases. In the first the file argument must win and be
    // recorded as the source, although standard input holds the same data.
    const ProgramRun run =
        runProgram(ostrelExecutable(), {"-q", "-c", "lakes <1>", "--tables", "out", "--html", "page.html", c.data},
                   work.path(), readFile(work.path() / "sample.txt"));
    ASSERT_EQ(run.exitStatus, 0) << run.errors;
    const std::string record = readFile(work.path() / "out" / "run.json");
    EXPECT_NE(record.find(c.expectedFileJson), std::string::npos) << record;
    EXPECT_NE(record.find(std::string("\"data_source\": \"") + c.expectedSource + "\""), std::string::npos) << record;
    // The angle brackets test both outputs: JSON keeps the comment as typed, while the page must
    // escape it to &lt;1&gt; so that it is not read as a tag.
    EXPECT_NE(record.find("\"comment\": \"lakes <1>\""), std::string::npos) << record;
    const std::string page = readFile(work.path() / "page.html");
    EXPECT_NE(page.find(std::string("<h1>ostrel: ") + c.shownName + "</h1>"), std::string::npos);
    EXPECT_NE(page.find("<tr id=\"comment\"><th>Comment</th><td>lakes &lt;1&gt;</td></tr>"), std::string::npos);
  }
}

// The message is just the required beginning of the error output, so text after it, such as a
// reason from the system, may vary.
struct FailedRow {
  const char* name;
  std::vector<std::string> arguments;
  const char* message;
};

class BatchResultsFailure : public ::testing::TestWithParam<FailedRow> {};

// Both input files are put in place for every row, so one expected listing serves all of them. It
// also fails if the tables folder "out" is left behind, even empty.
TEST_P(BatchResultsFailure, LeavesNoTableNoPageAndNoReport) {
  const FailedRow& row = GetParam();
  TempDir work;
  fs::copy_file(sampleData(), work.path() / "sample.txt");
  writeFile(work.path() / "empty.txt", "% nothing\n");
  const ProgramRun run = runProgram(ostrelExecutable(), row.arguments, work.path(), "");
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.console, "");
  EXPECT_TRUE(run.errors.starts_with(row.message)) << run.errors;
  EXPECT_EQ(fileNamesIn(work.path()), (std::vector<std::string>{"empty.txt", "sample.txt"}));
}

// Each row asks for a report, tables and a page, and makes one thing go wrong: the report's folder
// is missing, the input has no genotype lines, or the page's folder is missing. The outputs that
// could have been written must be absent as well.
INSTANTIATE_TEST_SUITE_P(
    Rows, BatchResultsFailure,
    ::testing::Values(FailedRow{"UnwritableReport",
                                {"--tables", "out", "--html", "page.html", "-o", "missing/report.txt", "sample.txt"},
                                "ostrel: cannot create the report 'missing/report.txt'"},
                      FailedRow{"NoGenotypeLines",
                                {"--tables", "out", "--html", "page.html", "-o", "report.txt", "empty.txt"},
                                "ostrel: no genotype lines in 'empty.txt'"},
                      FailedRow{"PageInAMissingFolder",
                                {"--tables", "out", "--html", "missing/page.html", "-o", "report.txt", "sample.txt"},
                                "ostrel: cannot write 'missing/page.html': no such folder\n"}),
    [](const ::testing::TestParamInfo<FailedRow>& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace ostrel::testing
