// Files that appear all together or not at all: a failure at any step leaves
// neither a temporary file nor a partial target, and what was there before a
// failed attempt stays as it was.
#include "util/staged_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

#include "support/program_run.h"

namespace ostrel {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::TempDir;
using testing::writeFile;

std::set<std::string> namesIn(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

std::function<bool(std::FILE*)> writing(const std::string& text) {
  return [text](std::FILE* out) { return std::fwrite(text.data(), 1, text.size(), out) == text.size(); };
}

TEST(StagedFiles, AppearOnlyWhenCommittedAndUnderTheirNamesAlone) {
  TempDir dir;
  StagedFiles staged;
  ASSERT_EQ(stageFile(staged, dir.path() / "a.tsv", writing("first\n")), std::nullopt);
  ASSERT_EQ(stageFile(staged, dir.path() / "b.tsv", writing("second\n")), std::nullopt);
  EXPECT_FALSE(fs::exists(dir.path() / "a.tsv"));
  EXPECT_EQ(namesIn(dir.path()).size(), 2u);  // the two hidden temporaries, complete and synced
  ASSERT_EQ(commitStagedFiles(staged), std::nullopt);
  EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"a.tsv", "b.tsv"}));
  EXPECT_EQ(readFile(dir.path() / "a.tsv"), "first\n");
  EXPECT_EQ(readFile(dir.path() / "b.tsv"), "second\n");
}

TEST(StagedFiles, ReplaceFilesAlreadyThere) {
  TempDir dir;
  writeFile(dir.path() / "a.tsv", "old\n");
  StagedFiles staged;
  ASSERT_EQ(stageFile(staged, dir.path() / "a.tsv", writing("new\n")), std::nullopt);
  EXPECT_EQ(readFile(dir.path() / "a.tsv"), "old\n");
  ASSERT_EQ(commitStagedFiles(staged), std::nullopt);
  EXPECT_EQ(readFile(dir.path() / "a.tsv"), "new\n");
}

TEST(StagedFiles, AFolderThatCannotHoldFilesGivesAMessageAndLeavesNothing) {
  TempDir dir;
  writeFile(dir.path() / "plain", "not a folder\n");
  StagedFiles staged;
  const auto missing = stageFile(staged, dir.path() / "missing" / "a.tsv", writing("x"));
  ASSERT_TRUE(missing.has_value());
  EXPECT_EQ(*missing, "cannot write '" + (dir.path() / "missing" / "a.tsv").string() + "': no such folder");
  const auto underFile = stageFile(staged, dir.path() / "plain" / "a.tsv", writing("x"));
  ASSERT_TRUE(underFile.has_value());
  EXPECT_NE(underFile->find("Not a directory"), std::string::npos) << *underFile;
  const auto folderTarget = stageFile(staged, dir.path(), writing("x"));
  ASSERT_TRUE(folderTarget.has_value());
  EXPECT_NE(folderTarget->find("it is a folder"), std::string::npos) << *folderTarget;
  EXPECT_TRUE(staged.files.empty());
  EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"plain"}));
}

TEST(StagedFiles, AWriterThatFailsLeavesNoTemporary) {
  TempDir dir;
  StagedFiles staged;
  const auto error = stageFile(staged, dir.path() / "a.tsv", [](std::FILE* out) {
    std::fputs("half", out);
    return false;
  });
  ASSERT_TRUE(error.has_value());
  EXPECT_NE(error->find("could not be produced"), std::string::npos) << *error;
  EXPECT_TRUE(namesIn(dir.path()).empty());
}

// A file size limit makes the writes fail as a full disk would, in the middle of the content.
TEST(StagedFiles, AWriteThatFailsLikeAFullDiskLeavesNothing) {
  TempDir dir;
  rlimit before{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  const auto previousHandler = signal(SIGXFSZ, SIG_IGN);
  rlimit small = before;
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  StagedFiles staged;
  const auto error = stageFile(staged, dir.path() / "big.tsv", writing(std::string(1 << 20, 'x')));
  setrlimit(RLIMIT_FSIZE, &before);
  signal(SIGXFSZ, previousHandler);
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(*error, "cannot write '" + (dir.path() / "big.tsv").string() + "': File too large");
  EXPECT_TRUE(namesIn(dir.path()).empty());
}

// The second rename fails (its target became a folder): the first target, already renamed,
// is taken back, and the old content of neither name is half replaced.
TEST(StagedFiles, AFailedRenameTakesBackTheFilesOfTheCommit) {
  TempDir dir;
  StagedFiles staged;
  ASSERT_EQ(stageFile(staged, dir.path() / "a.tsv", writing("a\n")), std::nullopt);
  ASSERT_EQ(stageFile(staged, dir.path() / "b.tsv", writing("b\n")), std::nullopt);
  fs::create_directory(dir.path() / "b.tsv");
  writeFile(dir.path() / "b.tsv" / "inside", "keeps the folder full\n");
  const auto error = commitStagedFiles(staged);
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->rfind("cannot write '" + (dir.path() / "b.tsv").string() + "': ", 0), 0u) << *error;
  EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"b.tsv"}));
  EXPECT_EQ(readFile(dir.path() / "b.tsv" / "inside"), "keeps the folder full\n");
}

TEST(StagedFiles, DiscardedOrAbandonedFilesLeaveTheTargetsAlone) {
  TempDir dir;
  writeFile(dir.path() / "a.tsv", "old\n");
  {
    StagedFiles staged;
    ASSERT_EQ(stageFile(staged, dir.path() / "a.tsv", writing("new\n")), std::nullopt);
    discardStagedFiles(staged);
    EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"a.tsv"}));
    ASSERT_EQ(stageFile(staged, dir.path() / "b.tsv", writing("new\n")), std::nullopt);
  }  // never committed: the record removes its temporary
  EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"a.tsv"}));
  EXPECT_EQ(readFile(dir.path() / "a.tsv"), "old\n");
}

// A rename over a named pipe, a device or a symbolic link would replace it by a plain file
// (as root even /dev/null). Such targets are written through at the commit instead.
TEST(StagedFiles, APipeTakesTheContentAtTheCommitAndStaysAPipe) {
  TempDir dir;
  const fs::path pipe = dir.path() / "pipe";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  // A reader that does not block, so that the writer's open succeeds at once.
  const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  StagedFiles staged;
  ASSERT_EQ(stageFile(staged, pipe, writing("through the pipe\n")), std::nullopt);
  char buffer[64] = {};
  EXPECT_LE(::read(reader, buffer, sizeof buffer), 0);  // nothing before the commit
  ASSERT_EQ(commitStagedFiles(staged), std::nullopt);
  const ssize_t got = ::read(reader, buffer, sizeof buffer);
  ::close(reader);
  ASSERT_GT(got, 0);
  EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(got)), "through the pipe\n");
  EXPECT_TRUE(fs::is_fifo(fs::symlink_status(pipe)));
  EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"pipe"}));
}

TEST(StagedFiles, ASymbolicLinkStaysALinkAndItsFileGetsTheContent) {
  TempDir dir;
  writeFile(dir.path() / "real.html", "old\n");
  fs::create_symlink(dir.path() / "real.html", dir.path() / "link.html");
  StagedFiles staged;
  ASSERT_EQ(stageFile(staged, dir.path() / "link.html", writing("new\n")), std::nullopt);
  EXPECT_EQ(readFile(dir.path() / "real.html"), "old\n");
  ASSERT_EQ(commitStagedFiles(staged), std::nullopt);
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir.path() / "link.html")));
  EXPECT_EQ(readFile(dir.path() / "real.html"), "new\n");
  EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"link.html", "real.html"}));
}

}  // namespace
}  // namespace ostrel
