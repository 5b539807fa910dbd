// The one staged-file class of both programs: files appear all together or not
// at all, a failure at any step leaves neither a temporary file nor a partial
// target, what was there before a failed attempt stays as it was, devices and
// pipes are written through, content for a stream waits for copyTo(), and a
// signal removes what is still staged.
#include "util/staged_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/program_run.h"

namespace ostrel {
namespace {

namespace fs = std::filesystem;
using testing::fileNamesIn;
using testing::readFile;
using testing::TempDir;
using testing::writeFile;

std::function<bool(std::FILE*)> writing(const std::string& text) {
  return [text](std::FILE* out) { return std::fwrite(text.data(), 1, text.size(), out) == text.size(); };
}

TEST(StagedFile, AppearOnlyWhenCommittedAndUnderTheirNamesAlone) {
  TempDir dir;
  std::vector<StagedFile> staged;
  ASSERT_EQ(stageFile(staged, dir.path() / "a.tsv", writing("first\n")), std::nullopt);
  ASSERT_EQ(stageFile(staged, dir.path() / "b.tsv", writing("second\n")), std::nullopt);
  EXPECT_FALSE(fs::exists(dir.path() / "a.tsv"));
  EXPECT_EQ(fileNamesIn(dir.path()).size(), 2u);  // the two hidden temporaries, complete and synced
  ASSERT_EQ(commitTogether(staged), std::nullopt);
  EXPECT_EQ(fileNamesIn(dir.path()), (std::vector<std::string>{"a.tsv", "b.tsv"}));
  EXPECT_EQ(readFile(dir.path() / "a.tsv"), "first\n");
  EXPECT_EQ(readFile(dir.path() / "b.tsv"), "second\n");
}

TEST(StagedFile, ReplaceFilesAlreadyThere) {
  TempDir dir;
  writeFile(dir.path() / "a.tsv", "old\n");
  std::vector<StagedFile> staged;
  ASSERT_EQ(stageFile(staged, dir.path() / "a.tsv", writing("new\n")), std::nullopt);
  EXPECT_EQ(readFile(dir.path() / "a.tsv"), "old\n");
  ASSERT_EQ(commitTogether(staged), std::nullopt);
  EXPECT_EQ(readFile(dir.path() / "a.tsv"), "new\n");
}

TEST(StagedFile, AFolderThatCannotHoldFilesGivesAMessageAndLeavesNothing) {
  TempDir dir;
  writeFile(dir.path() / "plain", "not a folder\n");
  std::vector<StagedFile> staged;
  const auto missing = stageFile(staged, dir.path() / "missing" / "a.tsv", writing("x"));
  ASSERT_TRUE(missing.has_value());
  EXPECT_EQ(*missing, "cannot write '" + (dir.path() / "missing" / "a.tsv").string() + "': no such folder");
  const auto underFile = stageFile(staged, dir.path() / "plain" / "a.tsv", writing("x"));
  ASSERT_TRUE(underFile.has_value());
  EXPECT_NE(underFile->find("Not a directory"), std::string::npos) << *underFile;
  const auto folderTarget = stageFile(staged, dir.path(), writing("x"));
  ASSERT_TRUE(folderTarget.has_value());
  EXPECT_NE(folderTarget->find("it is a folder"), std::string::npos) << *folderTarget;
  EXPECT_TRUE(staged.empty());
  EXPECT_EQ(fileNamesIn(dir.path()), (std::vector<std::string>{"plain"}));
}

TEST(StagedFile, AWriterThatFailsLeavesNoTemporary) {
  TempDir dir;
  std::vector<StagedFile> staged;
  const auto error = stageFile(staged, dir.path() / "a.tsv", [](std::FILE* out) {
    std::fputs("half", out);
    return false;
  });
  ASSERT_TRUE(error.has_value());
  EXPECT_NE(error->find("could not be produced"), std::string::npos) << *error;
  EXPECT_TRUE(fileNamesIn(dir.path()).empty());
}

// A file size limit makes the writes fail as a full disk would, in the middle of the content.
TEST(StagedFile, AWriteThatFailsLikeAFullDiskLeavesNothing) {
  TempDir dir;
  rlimit before{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  const auto previousHandler = signal(SIGXFSZ, SIG_IGN);
  rlimit small = before;
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  std::vector<StagedFile> staged;
  const auto error = stageFile(staged, dir.path() / "big.tsv", writing(std::string(1 << 20, 'x')));
  setrlimit(RLIMIT_FSIZE, &before);
  signal(SIGXFSZ, previousHandler);
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(*error, "cannot write '" + (dir.path() / "big.tsv").string() + "': File too large");
  EXPECT_TRUE(fileNamesIn(dir.path()).empty());
}

// The second rename fails (its target became a folder): the first target, already renamed,
// is taken back: a new file goes, a file that was there returns with its old content and mode.
TEST(StagedFile, AFailedRenameTakesBackTheFilesOfTheCommit) {
  for (const bool firstExisted : {false, true}) {
    SCOPED_TRACE(firstExisted ? "a.tsv was there" : "a.tsv was new");
    TempDir dir;
    if (firstExisted) {
      writeFile(dir.path() / "a.tsv", "old a\n");
      fs::permissions(dir.path() / "a.tsv", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    }
    std::vector<StagedFile> staged;
    ASSERT_EQ(stageFile(staged, dir.path() / "a.tsv", writing("a\n")), std::nullopt);
    ASSERT_EQ(stageFile(staged, dir.path() / "b.tsv", writing("b\n")), std::nullopt);
    fs::create_directory(dir.path() / "b.tsv");
    writeFile(dir.path() / "b.tsv" / "inside", "keeps the folder full\n");
    const auto error = commitTogether(staged);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->rfind("cannot write '" + (dir.path() / "b.tsv").string() + "': ", 0), 0u) << *error;
    EXPECT_EQ(readFile(dir.path() / "b.tsv" / "inside"), "keeps the folder full\n");
    if (firstExisted) {
      EXPECT_EQ(fileNamesIn(dir.path()), (std::vector<std::string>{"a.tsv", "b.tsv"}));
      EXPECT_EQ(readFile(dir.path() / "a.tsv"), "old a\n");
      EXPECT_EQ(fs::status(dir.path() / "a.tsv").permissions(),
                fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    } else {
      EXPECT_EQ(fileNamesIn(dir.path()), (std::vector<std::string>{"b.tsv"}));
    }
  }
}

// A commit that succeeds leaves no second name of the files it replaced.
TEST(StagedFile, ACommitKeepsNoCopyOfWhatItReplaced) {
  TempDir dir;
  writeFile(dir.path() / "a.tsv", "old\n");
  writeFile(dir.path() / "b.tsv", "old\n");
  std::vector<StagedFile> staged;
  ASSERT_EQ(stageFile(staged, dir.path() / "a.tsv", writing("a\n")), std::nullopt);
  ASSERT_EQ(stageFile(staged, dir.path() / "b.tsv", writing("b\n")), std::nullopt);
  ASSERT_EQ(commitTogether(staged), std::nullopt);
  EXPECT_EQ(fileNamesIn(dir.path()), (std::vector<std::string>{"a.tsv", "b.tsv"}));
  EXPECT_EQ(readFile(dir.path() / "a.tsv"), "a\n");
  EXPECT_EQ(fs::hard_link_count(dir.path() / "a.tsv"), 1u);
}

TEST(StagedFile, DiscardedOrAbandonedFilesLeaveTheTargetsAlone) {
  TempDir dir;
  writeFile(dir.path() / "a.tsv", "old\n");
  {
    std::vector<StagedFile> staged;
    ASSERT_EQ(stageFile(staged, dir.path() / "a.tsv", writing("new\n")), std::nullopt);
    staged.clear();
    EXPECT_EQ(fileNamesIn(dir.path()), (std::vector<std::string>{"a.tsv"}));
    ASSERT_EQ(stageFile(staged, dir.path() / "b.tsv", writing("new\n")), std::nullopt);
  }  // never committed: the record removes its temporary
  EXPECT_EQ(fileNamesIn(dir.path()), (std::vector<std::string>{"a.tsv"}));
  EXPECT_EQ(readFile(dir.path() / "a.tsv"), "old\n");
}

// A rename over a named pipe, a device or a symbolic link would replace it by a plain file
// (as root even /dev/null). Such targets are written through at the commit instead.
TEST(StagedFile, APipeTakesTheContentAtTheCommitAndStaysAPipe) {
  TempDir dir;
  const fs::path pipe = dir.path() / "pipe";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  // A reader that does not block, so that the writer's open succeeds at once.
  const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  std::vector<StagedFile> staged;
  ASSERT_EQ(stageFile(staged, pipe, writing("through the pipe\n")), std::nullopt);
  char buffer[64] = {};
  EXPECT_LE(::read(reader, buffer, sizeof buffer), 0);  // nothing before the commit
  ASSERT_EQ(commitTogether(staged), std::nullopt);
  const ssize_t got = ::read(reader, buffer, sizeof buffer);
  ::close(reader);
  ASSERT_GT(got, 0);
  EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(got)), "through the pipe\n");
  EXPECT_TRUE(fs::is_fifo(fs::symlink_status(pipe)));
  EXPECT_EQ(fileNamesIn(dir.path()), (std::vector<std::string>{"pipe"}));
}

TEST(StagedFile, ASymbolicLinkStaysALinkAndItsFileGetsTheContent) {
  TempDir dir;
  writeFile(dir.path() / "real.html", "old\n");
  fs::create_symlink(dir.path() / "real.html", dir.path() / "link.html");
  std::vector<StagedFile> staged;
  ASSERT_EQ(stageFile(staged, dir.path() / "link.html", writing("new\n")), std::nullopt);
  EXPECT_EQ(readFile(dir.path() / "real.html"), "old\n");
  ASSERT_EQ(commitTogether(staged), std::nullopt);
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir.path() / "link.html")));
  EXPECT_EQ(readFile(dir.path() / "real.html"), "new\n");
  EXPECT_EQ(fileNamesIn(dir.path()), (std::vector<std::string>{"link.html", "real.html"}));
}

// Content for standard output waits in an anonymous file: abandoned, it reaches neither the
// stream nor the folder; delivered, the stream gets all of it at once.
TEST(StagedFile, ContentForAStreamArrivesOnlyThroughCopyTo) {
  TempDir dir;
  const fs::path path = dir.path() / "out.txt";
  writeFile(path, "previous\n");
  std::ostringstream stream;
  {
    StagedFile file;
    StagedFile forStream;
    ASSERT_EQ(StagedFile::open(path, file), std::nullopt);
    ASSERT_EQ(StagedFile::openForStream(forStream), std::nullopt);
    EXPECT_TRUE(file.write("half a conv"));
    EXPECT_TRUE(forStream.write("half a conv"));
  }
  EXPECT_EQ(readFile(path), "previous\n");
  EXPECT_EQ(stream.str(), "");
  EXPECT_EQ(fileNamesIn(dir.path()), (std::vector<std::string>{"out.txt"}));

  StagedFile file;
  StagedFile forStream;
  ASSERT_EQ(StagedFile::open(path, file), std::nullopt);
  ASSERT_EQ(StagedFile::openForStream(forStream), std::nullopt);
  for (const std::string piece : {"first ", "second\n"}) {
    EXPECT_TRUE(file.write(piece));
    EXPECT_TRUE(forStream.write(piece));
  }
  EXPECT_EQ(file.commit(), std::nullopt);
  EXPECT_EQ(forStream.copyTo(stream), std::nullopt);
  EXPECT_EQ(readFile(path), "first second\n");
  EXPECT_EQ(stream.str(), "first second\n");
  EXPECT_EQ(fileNamesIn(dir.path()), (std::vector<std::string>{"out.txt"}));
}

// What each kind of failure to start reports, for the programs to word it: the name a folder,
// the folder missing, and a folder that cannot be written.
TEST(StagedFile, OpenTellsWhyItCannotStart) {
  TempDir dir;
  fs::create_directory(dir.path() / "locked");
  fs::permissions(dir.path() / "locked", fs::perms::owner_read | fs::perms::owner_exec);
  const bool asRoot = ::geteuid() == 0;  // root writes into any folder
  struct Case {
    fs::path target;
    StageFailure::Kind kind;
    std::string reason;
  };
  std::vector<Case> cases = {
      {dir.path(), StageFailure::Kind::targetIsFolder, "it is a folder"},
      {dir.path() / "sub" / "", StageFailure::Kind::targetIsFolder, "it is a folder"},
      {dir.path() / "missing" / "a.txt", StageFailure::Kind::folderMissing, "no such folder"},
  };
  if (!asRoot) cases.push_back({dir.path() / "locked" / "a.txt", StageFailure::Kind::other, "Permission denied"});
  for (const Case& test : cases) {
    StagedFile file;
    const std::optional<StageFailure> failed = StagedFile::open(test.target, file);
    ASSERT_TRUE(failed.has_value()) << test.target;
    EXPECT_EQ(failed->kind, test.kind) << test.target;
    EXPECT_EQ(plainReason(*failed), test.reason) << test.target;
    EXPECT_FALSE(file.isOpen());
  }
  fs::permissions(dir.path() / "locked", fs::perms::owner_all);
  EXPECT_EQ(fileNamesIn(dir.path()), (std::vector<std::string>{"locked"}));
  EXPECT_TRUE(fs::is_empty(dir.path() / "locked"));
}

// A device that refuses the data (/dev/full) fails at the commit, where the content is written
// through, with the system's reason; the device stays a device.
TEST(StagedFile, ADeviceThatRefusesTheDataFailsAtTheCommit) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  std::vector<StagedFile> staged;
  ASSERT_EQ(stageFile(staged, "/dev/full", writing("lost\n")), std::nullopt);
  ASSERT_EQ(staged.size(), 1u);
  EXPECT_TRUE(staged.front().writesThrough());
  EXPECT_EQ(commitTogether(staged), std::optional<std::string>("cannot write '/dev/full': No space left on device"));
  EXPECT_TRUE(fs::is_character_file("/dev/full"));
}

// A run ended by a signal leaves no temporary file: a child stages two files, then is killed by
// each of the signals handled, and its folder is empty afterwards.
TEST(StagedFile, ASignalRemovesWhatIsStillStaged) {
  for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
    TempDir dir;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      removeStagedFilesOnSignals();
      StagedFile first;
      StagedFile second;
      if (StagedFile::open(dir.path() / "a.txt", first) || StagedFile::open(dir.path() / "b.txt", second)) _exit(3);
      if (!first.write("half") || first.settle() || !second.write("half") || second.settle()) _exit(4);
      if (fileNamesIn(dir.path()).size() != 2) _exit(5);
      ::raise(signalNumber);
      _exit(6);  // not reached: the handler ends the process by the signal
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "signal " << signalNumber << ": exit " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), signalNumber);
    EXPECT_TRUE(fileNamesIn(dir.path()).empty()) << "signal " << signalNumber;
  }
}

}  // namespace
}  // namespace ostrel
