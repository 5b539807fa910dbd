#pragma once
// Files and folders for tests: fresh temporary folders, whole-file reads and
// writes, and where the tests find the built programs' sources and data.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace ostrel::testing {

// A fresh empty folder below the system's temporary folder; removed with
// everything in it by the destructor.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  // The names of the entries directly in the folder, sorted.
  std::vector<std::string> fileNames() const;

 private:
  std::filesystem::path path_;
};

// The names of the entries directly in a folder, hidden ones included, sorted.
std::vector<std::string> fileNamesIn(const std::filesystem::path& folder);

// The whole content of a file, byte for byte; empty when it cannot be read
// (check existence separately where a missing file matters).
std::string readFile(const std::filesystem::path& path);

// Replaces the file's content with `content`; throws std::runtime_error when
// the file cannot be written, so a broken setup fails the test that needs it.
void writeFile(const std::filesystem::path& path, const std::string& content);

// The lines of a text without their line feeds, for comparisons whose failure
// message names the differing line.
std::vector<std::string> textLines(const std::string& text);

// The rows of a tab-separated table with a header line (the tables' format), each a map from
// column name to cell.
std::vector<std::map<std::string, std::string>> tsvRows(const std::filesystem::path& file);

// The tests/ folder of the source tree.
std::filesystem::path testSourceDir();

// The build folder the tests were built in (its top, where CMakeCache.txt is).
std::filesystem::path buildDir();

// The folder of the shared real data sets, <OSTREL_SHARED_DIR>/data, as
// configured, whether it is present or not.
std::filesystem::path sharedDataPath();

// The same folder, or an empty path when it is absent: a test that needs it
// then calls GTEST_SKIP, which ctest counts as skipped.
std::filesystem::path sharedDataDir();

}  // namespace ostrel::testing

namespace ostrel::testing {

// Everything below a folder, for checking that a run changed nothing: each
// entry's path relative to the folder with its kind and content ("file:" and
// the bytes, "link:" and the target, "folder").
std::map<std::string, std::string> folderSnapshot(const std::filesystem::path& folder);

}  // namespace ostrel::testing
