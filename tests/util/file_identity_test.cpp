// Whether two names lead to one file: by device and inode for files that
// exist (symbolic links followed, hard links alike), by resolved folder and
// name for files not yet there; devices never clash.
#include "util/file_identity.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "support/test_files.h"

namespace ostrel {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::writeFile;

// One pair of names and whether they must count as one file. The suite's last macro argument makes
// name part of the test's name, so it must be unique and hold only letters, digits or underscores.
struct NameRow {
  const char* name;
  std::function<void(const fs::path&)> setUp;  // in a folder holding a.txt and the folder sub
  std::string first;
  std::string second;
  bool same;
};

// GoogleTest finds this by argument-dependent lookup and shows the row's name in its messages
// instead of the bytes of the struct.
void PrintTo(const NameRow& row, std::ostream* out) { *out << row.name; }

// The leading :: is needed: inside ostrel, plain testing means ostrel::testing, the support code.
class SameFile : public ::testing::TestWithParam<NameRow> {};

TEST_P(SameFile, ByIdentityOrResolvedName) {
  const NameRow& row = GetParam();
  TempDir work;
  writeFile(work / "a.txt", "data\n");
  fs::create_directory(work / "sub");
  // A null setUp makes an empty std::function, and calling that would throw.
  if (row.setUp) row.setUp(work.path());
  const auto at = [&](const std::string& name) { return name.starts_with("/") ? name : (work / name).string(); };
  EXPECT_EQ(sameFile(identifyPath(at(row.first)), identifyPath(at(row.second))), row.same);
  // Swapped, because the answer must not depend on which name comes first.
  EXPECT_EQ(sameFile(identifyPath(at(row.second)), identifyPath(at(row.first))), row.same);
}

// A relative link target is resolved from the folder that holds the link, so l.txt pointing to
// "a.txt" means the one beside it. In NewNameThroughALinkedFolder neither file exists yet: alias
// leads to sub, both names become new.txt in sub, and the pair is the same. /dev/null and sub must
// give false even against themselves.
INSTANTIATE_TEST_SUITE_P(
    Rows, SameFile,
    ::testing::Values(NameRow{"OneName", nullptr, "a.txt", "a.txt", true},
                      NameRow{"OtherSpelling", nullptr, "a.txt", "sub/../a.txt", true},
                      NameRow{"SymbolicLink", [](const fs::path& w) { fs::create_symlink("a.txt", w / "l.txt"); },
                              "a.txt", "l.txt", true},
                      NameRow{"HardLink", [](const fs::path& w) { fs::create_hard_link(w / "a.txt", w / "h.txt"); },
                              "a.txt", "h.txt", true},
                      NameRow{"CopyIsAnotherFile", [](const fs::path& w) { fs::copy_file(w / "a.txt", w / "c.txt"); },
                              "a.txt", "c.txt", false},
                      NameRow{"ExistingAndNew", nullptr, "a.txt", "new.txt", false},
                      NameRow{"NewNameTwice", nullptr, "new.txt", "./sub/../new.txt", true},
                      NameRow{"NewNamesInTwoFolders", nullptr, "new.txt", "sub/new.txt", false},
                      NameRow{"NewNameThroughALinkedFolder",
                              [](const fs::path& w) { fs::create_directory_symlink("sub", w / "alias"); },
                              "sub/new.txt", "alias/new.txt", true},
                      NameRow{"NewNameInAMissingFolder", nullptr, "missing/new.txt", "missing/../missing/new.txt",
                              true},
                      NameRow{"DanglingLinkAndItsTarget",
                              [](const fs::path& w) { fs::create_symlink("sub/target.txt", w / "l.txt"); }, "l.txt",
                              "sub/target.txt", true},
                      NameRow{"NullDeviceTwice", nullptr, "/dev/null", "/dev/null", false},
                      NameRow{"FolderTwice", nullptr, "sub", "sub/", false}),
    [](const ::testing::TestParamInfo<NameRow>& test) { return std::string(test.param.name); });

TEST(SameFile, OpenFileIsTheFileOfItsName) {
  TempDir work;
  writeFile(work / "a.txt", "data\n");
  // The same bytes as a.txt, so only identity, not content, can tell the two apart.
  writeFile(work / "b.txt", "data\n");
  const int descriptor = open((work / "a.txt").c_str(), O_RDONLY);
  ASSERT_GE(descriptor, 0);
  EXPECT_TRUE(sameFile(identifyOpenFile(descriptor), identifyPath((work / "a.txt").string())));
  EXPECT_FALSE(sameFile(identifyOpenFile(descriptor), identifyPath((work / "b.txt").string())));
  close(descriptor);
}

// The message joins the first text of the clashing output, " is " and the second text of the role
// it meets. The file r.txt is never created, so two outputs must clash even when their common file
// does not exist yet.
TEST(FindFileClash, NamesTheFirstOutputThatIsAnInputOrAnEarlierOutput) {
  TempDir work;
  writeFile(work / "d.txt", "data\n");
  const std::string data = (work / "d.txt").string();
  const std::string fresh = (work / "r.txt").string();
  const std::vector<FileRole> inputs = {fileRole("DATA", "the data file", data)};
  EXPECT_EQ(findFileClash(inputs, {fileRole("--output 'r.txt'", "the report", fresh)}), std::nullopt);
  EXPECT_EQ(findFileClash(inputs, {fileRole("--output 'r.txt'", "the report", fresh),
                                   fileRole("--html 'd.txt'", "the page", data)}),
            "--html 'd.txt' is the data file");
  EXPECT_EQ(findFileClash(inputs, {fileRole("--output 'r.txt'", "the report file of --output", fresh),
                                   fileRole("--html 'r.txt'", "the page", fresh)}),
            "--html 'r.txt' is the report file of --output");
  // An output that already exists is no clash by itself: with d.txt not among the inputs, writing
  // to it is accepted.
  EXPECT_EQ(findFileClash({}, {fileRole("--html 'd.txt'", "the page", data)}), std::nullopt);
}

}  // namespace
}  // namespace ostrel
