/*
 * Gives tests their scratch folders and plain file access, reporting folder contents in forms that
 * compare directly. Whole-file reads through readFile feed both the table parser, which splits the
 * text with textLines, and the folder snapshot. Reading tolerates a missing file, while writing
 * throws.
 */
#include "support/test_files.h"

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace ostrel::testing {

TempDir::TempDir() {
  // Seeded once per process, so successive folders draw successive numbers; the loop draws again
  // if a name is already taken.
  static std::mt19937_64 random(std::random_device{}());
  // create_directory is false when the name is taken: another test's folder.
  do {
    path_ = std::filesystem::temp_directory_path() / ("ostrel-test-" + std::to_string(random()));
  } while (!std::filesystem::create_directory(path_));
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The error_code overload reports failures without throwing; an exception leaving a destructor
  // would end the whole test process.
  std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> TempDir::fileNames() const { return fileNamesIn(path_); }

std::vector<std::string> fileNamesIn(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  // Directory iteration has no specified order, so sorting is what lets tests compare against a
  // fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

void writeFile(const std::filesystem::path& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  // Closing flushes the buffer, so a write that fails only at that point still shows in the check
  // below.
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::vector<std::string> textLines(const std::string& text) {
  std::vector<std::string> lines;
  // A last line without a line feed still counts, "a\n" gives one line, and a carriage return
  // stays in the text.
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

std::vector<std::map<std::string, std::string>> tsvRows(const std::filesystem::path& file) {
  std::vector<std::map<std::string, std::string>> rows;
  std::vector<std::string> header;
  for (const std::string& line : textLines(readFile(file))) {
    std::vector<std::string> cells;
    std::istringstream fields(line);
    std::string cell;
    while (std::getline(fields, cell, '\t')) cells.push_back(cell);
    if (header.empty()) {
      header = cells;
      continue;
    }
    std::map<std::string, std::string> row;
    // A short row leaves its missing columns out of the map, and surplus cells are dropped. Under
    // the header "id\tname", the line "7\t" yields only id=7, because getline returns no empty
    // cell after a final tab.
    for (std::size_t c = 0; c < header.size() && c < cells.size(); ++c) row[header[c]] = cells[c];
    rows.push_back(row);
  }
  return rows;
}

std::filesystem::path testSourceDir() { return OSTREL_TEST_DIR; }

std::filesystem::path buildDir() { return OSTREL_BUILD_DIR; }

std::filesystem::path sharedDataPath() { return std::filesystem::path(OSTREL_SHARED_DIR) / "data"; }

std::filesystem::path sharedDataDir() {
  const std::filesystem::path dir = sharedDataPath();
  return std::filesystem::is_directory(dir) ? dir : std::filesystem::path();
}

}  // namespace ostrel::testing

namespace ostrel::testing {

std::map<std::string, std::string> folderSnapshot(const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> entries;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string name = fs::relative(entry.path(), folder).string();
    // Tested first because is_directory follows links and would report a link to a folder as
    // "folder".
    if (entry.is_symlink()) {
      entries[name] = "link:" + fs::read_symlink(entry.path()).string();
    } else if (entry.is_directory()) {
      entries[name] = "folder";
    } else {
      entries[name] = "file:" + readFile(entry.path());
    }
  }
  return entries;
}

}  // namespace ostrel::testing
