// A run that will take long says so once on standard error before its
// simulation starts, with its estimate and the markers that drive it, also when
// standard error is a pipe; a short run says nothing.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

#include "support/program_run.h"
#include "support/test_files.h"

namespace ostrel::testing {
namespace {

// 1,000 individuals in 40 populations at a marker of about 1,270 alleles, and a marker of two.
std::string manyAlleles() {
  std::mt19937 random(1);
  std::uniform_int_distribution<int> allele(0, 1899);
  std::string lines;
  for (int i = 0; i < 1000; ++i) {
    char line[96];
    std::snprintf(line, sizeof line, "i%d p%d big %d %d\ni%d p%d small 1 %d\n", i, i % 40, allele(random),
                  allele(random), i, i % 40, 1 + i % 2);
    lines += line;
  }
  return lines;
}

TEST(LongRunNotice, IsSaidOnceBeforeTheSimulationNamingTheMarkerThatDrivesIt) {
  TempDir work;
  writeFile(work / "d.txt", manyAlleles());
  // Killed after a few seconds: the notice comes before the simulation, which would take an hour.
  const ProgramRun run = runCommand({ostrelExecutable(), "-q", "-t", "1", "-o", "r.txt", "d.txt"}, work.path(), "", 5);
  EXPECT_TRUE(run.timedOut);
  const std::string start = "ostrel: this run will take about ";
  ASSERT_EQ(run.errors.rfind(start, 0), 0u) << run.errors;
  EXPECT_EQ(run.errors.find(start, 1), std::string::npos) << run.errors;
  EXPECT_NE(run.errors.find(" hours (an estimate from its random numbers and the genotypes of its markers); most "
                            "of it goes to 'big' ("),
            std::string::npos)
      << run.errors;
  EXPECT_EQ(run.errors.find("'small'"), std::string::npos) << run.errors;
  EXPECT_FALSE(std::filesystem::exists(work / "r.txt"));
}

TEST(LongRunNotice, AShortRunSaysNothing) {
  TempDir work;
  const ProgramRun run = runCommand({ostrelExecutable(), "-q", "-r", "1000", "-o", "r.txt",
                                     (testSourceDir().parent_path() / "examples" / "sample.txt").string()},
                                    work.path(), "");
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.errors, "");
}

}  // namespace
}  // namespace ostrel::testing
