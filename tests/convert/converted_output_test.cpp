/*
 * Follows converted text from an opened StagedFile, through one or more writes, to the delivery
 * that puts it in place; the three steps must come in that order. One helper runs them all for a
 * named file, while the delivery test takes them apart to look at the destination in between. The
 * failure table sends the same helper to paths that cannot be written. Each test has its own
 * TempDir and lists its entries at the end, so a leftover staging file there would show up.
 */
#include "convert/converted_output.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "convert/convert_error.h"
#include "convert/convert_test_support.h"

namespace ostrel::convert::testing {
namespace {

// The whole of `text` into `path` through the converter's staged output.
void writeConvertedFile(const std::string& path, std::string_view text) {
  std::ostringstream unused;
  StagedFile output = openConvertedOutput(path);
  writeConverted(output, text);
  deliverConverted(output, unused);
  // A named file must leave the stream untouched, so text that strays to it fails each test that
  // uses this helper.
  EXPECT_EQ(unused.str(), "");
}

TEST(ConvertedOutput, CreatesOrReplacesTheFileAndLeavesNoTemporaryFile) {
  TempDir dir;
  const std::string path = (dir / "out.txt").string();
  writeConvertedFile(path, "first\n");
  EXPECT_EQ(readFile(path), "first\n");
  writeConvertedFile(path, "second\n");
  EXPECT_EQ(readFile(path), "second\n");
  EXPECT_EQ(dir.fileNames(), std::vector<std::string>{"out.txt"});
}

TEST(ConvertedOutput, RelativePathIsWrittenInTheCurrentFolder) {
  TempDir dir;
  const fs::path previous = fs::current_path();
  fs::current_path(dir.path());
  writeConvertedFile("plain.txt", "x\n");
  // The current folder belongs to the whole process, so it is put back before other tests run.
  fs::current_path(previous);
  EXPECT_EQ(readFile(dir / "plain.txt"), "x\n");
  EXPECT_EQ(dir.fileNames(), std::vector<std::string>{"plain.txt"});
}

// Output staged piece by piece reaches its destination only when delivered: abandoned (as when a
// conversion fails half way), it leaves an existing file as it was, no temporary file, and nothing
// on the stream; "-" and no name at all mean standard output.
TEST(ConvertedOutput, OnlyDeliveryDelivers) {
  TempDir dir;
  const std::string path = (dir / "out.txt").string();
  writeFile(path, "previous\n");
  std::ostringstream stream;
  {
    // Leaving this block without a call to deliverConverted is what abandons both outputs.
    StagedFile file = openConvertedOutput(path);
    StagedFile standardOutput = openConvertedOutput("-");
    writeConverted(file, "half a conv");
    writeConverted(standardOutput, "half a conv");
  }
  EXPECT_EQ(readFile(path), "previous\n");
  EXPECT_EQ(stream.str(), "");
  EXPECT_EQ(dir.fileNames(), std::vector<std::string>{"out.txt"});

  StagedFile file = openConvertedOutput(path);
  StagedFile standardOutput = openConvertedOutput("");
  // Two writes must arrive joined and in order, as "first second\n", so a later write may not
  // replace an earlier one.
  for (const std::string piece : {"first ", "second\n"}) {
    writeConverted(file, piece);
    writeConverted(standardOutput, piece);
  }
  std::ostringstream unused;
  // The file gets a stream of its own, so the checks below can tell which delivery wrote where.
  deliverConverted(file, unused);
  deliverConverted(standardOutput, stream);
  EXPECT_EQ(readFile(path), "first second\n");
  EXPECT_EQ(stream.str(), "first second\n");
  EXPECT_EQ(unused.str(), "");
  EXPECT_EQ(dir.fileNames(), std::vector<std::string>{"out.txt"});
}

struct FailureCase {
  std::string label;
  std::string relativePath;
  // The end of the expected message, after the quoted path and a colon.
  std::string reason;

  friend void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.label; }
};

class ConvertedOutputFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(ConvertedOutputFailure, IsAUsageErrorAndChangesNothing) {
  TempDir dir;
  fs::create_directory(dir / "sub");
  writeFile(dir / "sub" / "keep.txt", "kept\n");
  // Joining keeps a trailing slash, so "sub/" reaches the converter still written as a folder.
  const std::string path = (dir.path() / GetParam().relativePath).string();
  testing::expectConvertError([&] { writeConvertedFile(path, "new\n"); }, kExitUsage,
                              "cannot write '" + path + "': " + GetParam().reason);
  EXPECT_EQ(dir.fileNames(), std::vector<std::string>{"sub"});
  EXPECT_EQ(readFile(dir / "sub" / "keep.txt"), "kept\n");
}

INSTANTIATE_TEST_SUITE_P(
    Table, ConvertedOutputFailure,
    ::testing::Values(FailureCase{"missing_folder", "absent/out.txt", "No such file or directory"},
                      FailureCase{"target_is_a_folder", "sub", "it is a directory; expected the name of a file for -o"},
                      FailureCase{"folder_path", "sub/", "it is a directory; expected the name of a file for -o"}),
    [](const ::testing::TestParamInfo<FailureCase>& test) { return test.param.label; });

}  // namespace
}  // namespace ostrel::convert::testing
