/*
 * Checks that converted text reaches a file or stream whole or not at all. writeFileAtomically
 * takes the full text in one call, while a StagedOutput gathers pieces and delivers them at
 * commit(). Each test works in its own TempDir and compares the folder's list of names as well as
 * file contents, because a leftover temporary file would show up only in that list. The table at
 * the end gives writeFileAtomically paths it cannot write and expects a badUsage error.
 */
#include "convert/atomic_output.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "convert/convert_error.h"
#include "convert/convert_test_support.h"

namespace ostrel::convert::testing {
namespace {

TEST(ConvertAtomicOutput, CreatesOrReplacesTheFileAndLeavesNoTemporaryFile) {
  TempDir dir;
  const std::string path = (dir / "out.txt").string();
  writeFileAtomically(path, "first\n");
  EXPECT_EQ(readFile(path), "first\n");
  writeFileAtomically(path, "second\n");
  EXPECT_EQ(readFile(path), "second\n");
  EXPECT_EQ(dir.fileNames(), std::vector<std::string>{"out.txt"});
}

TEST(ConvertAtomicOutput, RelativePathIsWrittenInTheCurrentFolder) {
  TempDir dir;
  const fs::path previous = fs::current_path();
  fs::current_path(dir.path());
  writeFileAtomically("plain.txt", "x\n");
  // The current folder belongs to the whole process, so it is put back before the checks; the file
  // is then looked up through the absolute folder, not the relative name.
  fs::current_path(previous);
  EXPECT_EQ(readFile(dir / "plain.txt"), "x\n");
  EXPECT_EQ(dir.fileNames(), std::vector<std::string>{"plain.txt"});
}

// Output staged piece by piece reaches its destination only through commit(): abandoned (as when
// a conversion fails half way), it leaves an existing file as it was, no temporary file, and
// nothing on the stream.
TEST(ConvertStagedOutput, OnlyACommitDelivers) {
  TempDir dir;
  const std::string path = (dir / "out.txt").string();
  writeFile(path, "previous\n");
  std::ostringstream stream;
  {
    // Neither object is committed before the closing brace, so both are destroyed with text still
    // staged, as happens when an exception unwinds a conversion.
    StagedOutput file = StagedOutput::besideFile(path);
    StagedOutput standardOutput = StagedOutput::forStream(stream);
    file.write("half a conv");
    standardOutput.write("half a conv");
  }
  EXPECT_EQ(readFile(path), "previous\n");
  EXPECT_EQ(stream.str(), "");
  EXPECT_EQ(dir.fileNames(), std::vector<std::string>{"out.txt"});

  StagedOutput file = StagedOutput::besideFile(path);
  StagedOutput standardOutput = StagedOutput::forStream(stream);
  // The pieces are cut in the middle of a line, so the result shows that they are joined in order
  // with nothing added between them.
  for (const std::string piece : {"first ", "second\n"}) {
    file.write(piece);
    standardOutput.write(piece);
  }
  file.commit();
  standardOutput.commit();
  EXPECT_EQ(readFile(path), "first second\n");
  EXPECT_EQ(stream.str(), "first second\n");
  EXPECT_EQ(dir.fileNames(), std::vector<std::string>{"out.txt"});
}

struct FailureCase {
  std::string label;
  std::string relativePath;
  std::string reason;

  friend void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.label; }
};

class ConvertAtomicOutputFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(ConvertAtomicOutputFailure, IsAUsageErrorAndChangesNothing) {
  TempDir dir;
  fs::create_directory(dir / "sub");
  writeFile(dir / "sub" / "keep.txt", "kept\n");
  const std::string path = (dir.path() / GetParam().relativePath).string();
  testing::expectConvertError([&] { writeFileAtomically(path, "new\n"); }, ExitStatus::badUsage,
                              "cannot write '" + path + "': " + GetParam().reason);
  // The list holds top-level names only, so the file inside 'sub' needs the separate check below.
  EXPECT_EQ(dir.fileNames(), std::vector<std::string>{"sub"});
  EXPECT_EQ(readFile(dir / "sub" / "keep.txt"), "kept\n");
}

INSTANTIATE_TEST_SUITE_P(
    Table, ConvertAtomicOutputFailure,
    ::testing::Values(FailureCase{"missing_folder", "absent/out.txt", "No such file or directory"},
                      FailureCase{"target_is_a_folder", "sub", "it is a directory; expected the name of a file for -o"},
                      FailureCase{"folder_path", "sub/", "it is a directory; expected the name of a file for -o"}),
    [](const ::testing::TestParamInfo<FailureCase>& test) { return test.param.label; });

}  // namespace
}  // namespace ostrel::convert::testing
