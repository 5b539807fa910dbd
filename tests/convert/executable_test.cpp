// The built ostrel-convert program as a user runs it: exit statuses, standard streams, files,
// and the install step that puts it beside ostrel.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "convert/convert_test_support.h"

namespace ostrel::convert::testing {
namespace {

const std::string kConverter = OSTREL_CONVERT_EXECUTABLE;

struct CommandCase {
  std::string label;
  std::string arguments;  // appended to the program's path; {cats} is the GENEPOP fixture
  std::string standardInput;
  int status;
  std::string firstErrorLine;  // the start of standard error's first line
  std::string outputStart;     // the start of standard output

  friend void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.label; }
};

const std::string kHeader = "% converted by ostrel-convert ";

class ConvertExecutable : public ::testing::TestWithParam<CommandCase> {};

TEST_P(ConvertExecutable, ExitsWithItsStatusAndMessage) {
  TempDir dir;
  std::string arguments = GetParam().arguments;
  const std::size_t slot = arguments.find("{cats}");
  if (slot != std::string::npos) arguments.replace(slot, 6, shellQuoted(fixturePath("cats_small.gen").string()));
  const RunResult result = runProcess(shellQuoted(kConverter) + " " + arguments, GetParam().standardInput, dir.path());
  EXPECT_EQ(result.status, GetParam().status) << result.err;
  EXPECT_EQ(result.err.substr(0, GetParam().firstErrorLine.size()), GetParam().firstErrorLine) << result.err;
  EXPECT_EQ(result.out.substr(0, GetParam().outputStart.size()), GetParam().outputStart) << result.out;
  if (GetParam().outputStart.empty()) {
    EXPECT_EQ(result.out, "");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ConvertExecutable,
    ::testing::Values(CommandCase{"file_to_standard_output", "{cats}", "", 0, "ostrel-convert: read '", kHeader},
                      CommandCase{"standard_input", "- --from genepop", "T\r\nL\r\nPop\r\nx, 0102\r\n", 0,
                                  "ostrel-convert: read 'standard input' as GENEPOP", kHeader},
                      CommandCase{"file_to_file", "{cats} -o out.txt", "", 0, "ostrel-convert: read '", ""},
                      CommandCase{"bad_data", "-", "T\nL\nPop\nx, 01020\n", 1,
                                  "ostrel-convert: standard input:4: genotype '01020' at locus 'L' has 5 digits", ""},
                      CommandCase{"bad_usage", "--no-such-option {cats}", "", 2,
                                  "ostrel-convert: unknown option '--no-such-option'", ""},
                      CommandCase{"unreadable", "absent.gen", "", 2, "ostrel-convert: cannot read 'absent.gen'", ""},
                      CommandCase{"help", "--help", "", 0, "", "Usage: ostrel-convert "}),
    [](const ::testing::TestParamInfo<CommandCase>& test) { return test.param.label; });

TEST(ConvertExecutableFiles, OutputFileHoldsTheConversionAndNothingElseIsLeft) {
  TempDir dir;
  const RunResult result =
      runProcess(shellQuoted(kConverter) + " " + shellQuoted(fixturePath("cats_small.gen").string()) + " -o out.txt",
                 "", dir.path());
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(dataLines(readFile(dir / "out.txt")).size(), 21u);
  EXPECT_EQ(dir.fileNames(),
            (std::vector<std::string>{"out.txt", "status.txt", "stderr.txt", "stdin.txt", "stdout.txt"}));
}

// cmake --install must put both programs in the same bin folder.
TEST(ConvertExecutableFiles, InstallPutsBothProgramsInBin) {
  fs::path build = fs::path(kConverter).parent_path();
  while (!build.empty() && !fs::exists(build / "CMakeCache.txt") && build != build.root_path())
    build = build.parent_path();
  if (!fs::exists(build / "CMakeCache.txt")) GTEST_SKIP() << "build folder of " << kConverter << " not found";
  TempDir dir;
  const RunResult result = runProcess(
      "cmake --install " + shellQuoted(build.string()) + " --prefix " + shellQuoted((dir / "prefix").string()), "",
      dir.path());
  if (result.status == 127) GTEST_SKIP() << "cmake not on the PATH";
  ASSERT_EQ(result.status, 0) << result.out << result.err;
  EXPECT_TRUE(fs::exists(dir / "prefix" / "bin" / "ostrel"));
  EXPECT_TRUE(fs::exists(dir / "prefix" / "bin" / "ostrel-convert"));
  const RunResult version =
      runProcess(shellQuoted((dir / "prefix" / "bin" / "ostrel-convert").string()) + " --version", "", dir.path());
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("ostrel-convert ", 0), 0u) << version.out;
}

}  // namespace
}  // namespace ostrel::convert::testing
