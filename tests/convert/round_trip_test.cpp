// A converted file, loaded by ostrel itself, gives the summary counts its source implies:
// the individuals with at least one typed genotype, and the loci.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "convert/convert_test_support.h"

namespace ostrel::convert::testing {
namespace {

// ostrel's exit status after the final prompt has read "quit".
constexpr int kOstrelQuitStatus = 8;

// The seven answers of ostrel's dialogue: data file, report file, then defaults for the data
// listing, comment, generations, replications and significance level; then quit.
const std::string kAnswers = "data.txt\nreport.txt\n\n\n\n\n\nquit\n";

struct RoundTripCase {
  std::string label;
  fs::path source;
  std::vector<std::string> options;
  int individuals;
  int markers;

  friend void PrintTo(const RoundTripCase& c, std::ostream* os) { *os << c.label; }
};

class ConvertRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(ConvertRoundTrip, OstrelCountsWhatTheSourceHolds) {
  const RoundTripCase& test = GetParam();
  if (!fs::exists(test.source)) GTEST_SKIP() << "data not present: " << test.source;
  TempDir dir;
  std::vector<std::string> command = {convertExecutable()};
  command.insert(command.end(), test.options.begin(), test.options.end());
  command.insert(command.end(), {test.source.string(), "-o", "data.txt"});
  const ProgramRun conversion = runCommand(command, dir.path(), "");
  ASSERT_EQ(conversion.exitStatus, 0) << conversion.errors;

  const ProgramRun run = ostrel::testing::runProgram(ostrelExecutable(), dir.path(), kAnswers);
  ASSERT_EQ(run.exitStatus, kOstrelQuitStatus) << run.console;
  const std::string report = readFile(dir / "report.txt");
  const std::string expected = "Analyses of data for " + std::to_string(test.individuals) + " individuals and " +
                               std::to_string(test.markers) + " polymorphisms.";
  EXPECT_NE(report.find(expected), std::string::npos) << "expected '" << expected << "' in:\n" << report.substr(0, 600);
}

INSTANTIATE_TEST_SUITE_P(Sources, ConvertRoundTrip,
                         ::testing::Values(
                             // 9 cats in 3 colonies at 3 loci; one cat is typed nowhere, so ostrel sees 8.
                             RoundTripCase{"cats_small_genepop", fixturePath("cats_small.gen"), {}, 8, 3},
                             RoundTripCase{"cats_small_structure", fixturePath("cats_small.str"), {"--popflag"}, 8, 3},
                             RoundTripCase{"nancycats_genepop", sharedFormatsDir() / "nancycats.gen", {}, 237, 9},
                             RoundTripCase{
                                 "nancycats_structure", sharedFormatsDir() / "nancycats.str", {"--popflag"}, 237, 9}),
                         [](const ::testing::TestParamInfo<RoundTripCase>& test) { return test.param.label; });

}  // namespace
}  // namespace ostrel::convert::testing
