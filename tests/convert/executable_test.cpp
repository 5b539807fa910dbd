// The built ostrel-convert program as a user runs it: exit statuses, standard streams, files,
// and the install step that puts it beside ostrel.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "convert/convert_test_support.h"

namespace ostrel::convert::testing {
namespace {

// One command line with what it must produce. The two expected texts are prefixes, and an empty
// one means something different for each stream.
struct CommandCase {
  std::string label;
  std::vector<std::string> arguments;  // "{cats}" stands for the GENEPOP fixture
  std::string standardInput;
  int status;
  // If empty, nothing is checked: "" equals the empty start of whatever was written, as in the
  // help case.
  std::string firstErrorLine;  // the start of standard error's first line
  // If empty, the test demands that standard output is empty too.
  std::string outputStart;     // the start of standard output

  friend void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.label; }
};

// Only the fixed start of the header is held here; what follows it on the line is not compared.
const std::string kHeader = "% converted by ostrel-convert ";

class ConvertExecutable : public ::testing::TestWithParam<CommandCase> {};

// The command runs in a fresh temporary folder, so "out.txt" is written there and "absent.gen" is
// not found.
TEST_P(ConvertExecutable, ExitsWithItsStatusAndMessage) {
  TempDir dir;
  std::vector<std::string> command = {convertExecutable()};
  for (const std::string& argument : GetParam().arguments) {
    // The placeholder counts only as a whole argument; inside a longer one it would be passed on
    // unchanged.
    command.push_back(argument == "{cats}" ? fixturePath("cats_small.gen").string() : argument);
  }
  const ProgramRun result = runCommand(command, dir.path(), GetParam().standardInput);
  EXPECT_EQ(result.exitStatus, GetParam().status) << result.errors;
  // substr stops at the end of a shorter text, so too little output fails the comparison instead
  // of throwing.
  EXPECT_EQ(result.errors.substr(0, GetParam().firstErrorLine.size()), GetParam().firstErrorLine) << result.errors;
  EXPECT_EQ(result.console.substr(0, GetParam().outputStart.size()), GetParam().outputStart) << result.console;
  if (GetParam().outputStart.empty()) {
    EXPECT_EQ(result.console, "");
  }
}

// The statuses fall into three groups: 0 for success, 1 for bad data, 2 for bad usage or an
// unreadable file. In bad_data the genotype is on the fourth line, hence "standard input:4", and
// its five digits cannot be halved into two allele codes. In file_to_file the summary still goes
// to standard error, while standard output must stay empty.
INSTANTIATE_TEST_SUITE_P(
    Table, ConvertExecutable,
    ::testing::Values(CommandCase{"file_to_standard_output", {"{cats}"}, "", 0, "ostrel-convert: read '", kHeader},
                      CommandCase{"standard_input",
                                  {"-", "--from", "genepop"},
                                  "T\r\nL\r\nPop\r\nx, 0102\r\n",
                                  0,
                                  "ostrel-convert: read 'standard input' as GENEPOP",
                                  kHeader},
                      CommandCase{"file_to_file", {"{cats}", "-o", "out.txt"}, "", 0, "ostrel-convert: read '", ""},
                      CommandCase{"bad_data",
                                  {"-"},
                                  "T\nL\nPop\nx, 01020\n",
                                  1,
                                  "ostrel-convert: standard input:4: genotype '01020' at locus 'L' has 5 digits",
                                  ""},
                      CommandCase{"bad_usage",
                                  {"--no-such-option", "{cats}"},
                                  "",
                                  2,
                                  "ostrel-convert: unknown option '--no-such-option'",
                                  ""},
                      CommandCase{"unreadable", {"absent.gen"}, "", 2, "ostrel-convert: cannot read 'absent.gen'", ""},
                      CommandCase{"help", {"--help"}, "", 0, "", "Usage: ostrel-convert "},
                      CommandCase{"short_version", {"-V"}, "", 0, "", "ostrel-convert "}),
    [](const ::testing::TestParamInfo<CommandCase>& test) { return test.param.label; });

TEST(ConvertExecutableFiles, OutputFileHoldsTheConversionAndNothingElseIsLeft) {
  TempDir dir;
  const ProgramRun result =
      runCommand({convertExecutable(), fixturePath("cats_small.gen").string(), "-o", "out.txt"}, dir.path(), "");
  ASSERT_EQ(result.exitStatus, 0) << result.errors;
  EXPECT_EQ(result.console, "");
  // The same 21 genotypes that the cross-format test expects of cats_small.
  EXPECT_EQ(dataLines(readFile(dir / "out.txt")).size(), 21u);
  EXPECT_EQ(dir.fileNames(), std::vector<std::string>{"out.txt"});
}

// cmake --install of the build these tests belong to must put both programs in the same bin folder.
TEST(ConvertExecutableFiles, InstallPutsBothProgramsInBin) {
  TempDir dir;
  // The prefix points into the temporary folder, so the install does not touch the machine's own
  // program folders.
  const ProgramRun result =
      runCommand({"cmake", "--install", ostrel::testing::buildDir().string(), "--prefix", (dir / "prefix").string()},
                 dir.path(), "");
  // 127 is the shell convention for a command that was not found, which says nothing about the
  // install rules, so the test is skipped.
  if (result.exitStatus == 127) GTEST_SKIP() << "cmake not on the PATH";
  ASSERT_EQ(result.exitStatus, 0) << result.console << result.errors;
  EXPECT_TRUE(fs::exists(dir / "prefix" / "bin" / "ostrel"));
  EXPECT_TRUE(fs::exists(dir / "prefix" / "bin" / "ostrel-convert"));
  // Running the installed copy shows that it also starts from its new place, which the existence
  // checks cannot.
  const ProgramRun version =
      runCommand({(dir / "prefix" / "bin" / "ostrel-convert").string(), "--version"}, dir.path(), "");
  EXPECT_EQ(version.exitStatus, 0);
  // With a start position of 0, rfind can match only at the very beginning, so this is a "starts
  // with" test.
  EXPECT_EQ(version.console.rfind("ostrel-convert ", 0), 0u) << version.console;
}

}  // namespace
}  // namespace ostrel::convert::testing
