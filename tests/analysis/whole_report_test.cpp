// Whole runs of the built program through both analyses: the same input gives
// the same report byte for byte, and on real data sets the individual table
// has one row per individual and other population.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include "support/program_run.h"

namespace ostrel::testing {
namespace {

namespace fs = std::filesystem;

struct Report {
  ProgramRun run;
  std::string text;
};

// The answers reach the program as one string, one per line, so settingsAnswers must end with a
// newline or its last answer would run into "quit". The report is read back while the working
// directory is still in scope, so callers compare text and need no path.
Report runOnce(const fs::path& dataFile, const std::string& settingsAnswers) {
  TempDir work;
  Report result;
  result.run = runProgram(ostrelExecutable(), work.path(),
                          dataFile.string() + "\nreport.txt\n\nwhole run\n" + settingsAnswers + "quit\n");
  result.text = readFile(work.path() / "report.txt");
  return result;
}

TEST(AnalysisWholeReport, TwoRunsOfTheSameInputGiveIdenticalReports) {
  const fs::path sample = testSourceDir() / "e2e" / "cases" / "analysis_sample_g2_r1000_a01" / "sample.txt";
  const Report first = runOnce(sample, "2\n1000\n0.01\n");
  const Report second = runOnce(sample, "2\n1000\n0.01\n");
  // 8 is the status of a completed run: the smoke test below expects it together with the success
  // message.
  EXPECT_EQ(first.run.exitStatus, 8);
  // Without the closing line, two empty or equally truncated reports would also compare equal.
  EXPECT_NE(first.text.find(" end of output for ostrel "), std::string::npos);
  EXPECT_EQ(second.text, first.text);
  EXPECT_EQ(second.run.console, first.run.console);
}

// The counts are the expected values that the report of each file is checked against.
struct DataSet {
  const char* file;
  int individuals;
  int populations;
};

void PrintTo(const DataSet& set, std::ostream* out) { *out << set.file; }

class AnalysisSmoke : public ::testing::TestWithParam<DataSet> {};

// The rows of the individual table: from its heading to the significance note.
std::map<std::string, int> rowsPerIndividual(const std::string& report, int& rows) {
  std::map<std::string, int> perIndividual;
  // Set before the early return, so a report without the table gives 0 rows and an empty map,
  // which the caller's counts reject.
  rows = 0;
  const std::size_t heading = report.find("\n Individual     Sample     Source  MixGen");
  const std::size_t end = report.find("\n * Significance level for power tests");
  if (heading == std::string::npos || end == std::string::npos) return perIndividual;
  // Both searches match the newline before their line. With heading at 10 and end at 50, the text
  // taken is 11 to 49: it starts at the heading itself and stops short of the note.
  std::istringstream table(report.substr(heading + 1, end - heading - 1));
  std::string line;
  std::getline(table, line);  // the heading
  while (std::getline(table, line)) {
    if (line.empty()) continue;
    ++rows;
    // Extraction splits at white space, so the first three columns are read correctly only if
    // names contain no blanks.
    std::istringstream fields(line);
    std::string individual, sample, source;
    fields >> individual >> sample >> source;
    EXPECT_NE(sample, source) << line;
    ++perIndividual[individual];
  }
  return perIndividual;
}

TEST_P(AnalysisSmoke, DefaultAnswersCompleteDeterministicallyWithOneRowPerIndividualAndOtherPopulation) {
#ifdef OSTREL_SANITIZED
  GTEST_SKIP() << "release only: millions of draws are too slow without optimisation";
#endif
  if (sharedDataDir().empty()) GTEST_SKIP() << "shared data sets are absent";
  const DataSet& set = GetParam();
  const fs::path dataFile = sharedDataDir() / set.file;
  // Three empty lines answer the same three questions that the sample run above answers with 2,
  // 1000 and 0.01.
  const Report first = runOnce(dataFile, "\n\n\n");
  const Report second = runOnce(dataFile, "\n\n\n");
  EXPECT_EQ(first.run.exitStatus, 8);
  EXPECT_EQ(first.run.errors, "");
  EXPECT_NE(first.run.console.find(" Ostrel has completed its run successfully. "), std::string::npos);
  EXPECT_EQ(second.text, first.text);
  EXPECT_NE(first.text.find("\n\n Analyses of data for " + std::to_string(set.individuals) + " individuals"),
            std::string::npos);

  int rows = 0;
  const std::map<std::string, int> perIndividual = rowsPerIndividual(first.text, rows);
  // For nancycats.txt this is 237 x 16 = 3792 rows, for sim2pop.txt 130 x 1 = 130.
  EXPECT_EQ(rows, set.individuals * (set.populations - 1));
  // Names as the report shows them (cut to 8 characters) are distinct in these data sets.
  EXPECT_EQ(perIndividual.size(), static_cast<std::size_t>(set.individuals));
  // The total alone would not notice one individual with a row too many and another with a row too
  // few.
  for (const auto& [individual, count] : perIndividual) {
    EXPECT_EQ(count, set.populations - 1) << individual;
  }
}

INSTANTIATE_TEST_SUITE_P(SharedData, AnalysisSmoke,
                         ::testing::Values(DataSet{"nancycats.txt", 237, 17}, DataSet{"hybridtoy.txt", 150, 3},
                                           DataSet{"sim2pop.txt", 130, 2}),
                         [](const ::testing::TestParamInfo<DataSet>& test) {
                           // GoogleTest does not accept a dot in a test name, so "nancycats.txt"
                           // becomes "nancycats".
                           const std::string file = test.param.file;
                           return file.substr(0, file.find('.'));
                         });

}  // namespace
}  // namespace ostrel::testing
