#pragma once

// Helpers for the ostrel-convert tests: temporary folders, file I/O, running the converter
// in-process or as a child process, and reading its output back into records.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "convert/convert_error.h"
#include "convert/convert_run.h"

namespace ostrel::convert::testing {

namespace fs = std::filesystem;

inline fs::path fixturePath(const std::string& name) {
  return fs::path(OSTREL_TEST_DIR) / "convert" / "fixtures" / name;
}

inline fs::path sharedFormatsDir() { return fs::path(OSTREL_SHARED_DIR) / "data" / "formats"; }

inline std::string readFile(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

inline void writeFile(const fs::path& path, const std::string& text) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << text;
}

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class TempDir {
 public:
  TempDir() {
    std::random_device entropy;
    path_ =
        fs::temp_directory_path() / ("ostrel-convert-test-" + std::to_string(entropy()) + std::to_string(entropy()));
    fs::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const fs::path& path() const { return path_; }
  fs::path operator/(const std::string& name) const { return path_ / name; }

  // The names of the files in the folder, sorted.
  std::vector<std::string> fileNames() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(path_)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  fs::path path_;
};

struct RunResult {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs the converter's library entry point with `standardInput` as its standard input (held in
// an anonymous temporary file, whose descriptor stands in for the program's descriptor 0).
inline RunResult convert(const std::vector<std::string>& args, const std::string& standardInput = "") {
  std::FILE* in = std::tmpfile();
  if (in == nullptr) throw std::runtime_error("no temporary file for standard input");
  std::fwrite(standardInput.data(), 1, standardInput.size(), in);
  std::fflush(in);
  std::rewind(in);
  std::ostringstream out;
  std::ostringstream err;
  RunResult result;
  result.status = runConvert(args, fileno(in), out, err);
  std::fclose(in);
  result.out = out.str();
  result.err = err.str();
  return result;
}

// Runs `command` through the shell in `dir`, feeding `standardInput`, with a time limit so a
// hanging program fails the test instead of the suite. The exit status comes back through a file,
// which keeps the decoding of std::system's result out of the tests.
inline RunResult runProcess(const std::string& command, const std::string& standardInput, const fs::path& dir,
                            int timeLimitSeconds = 300) {
  writeFile(dir / "stdin.txt", standardInput);
  const std::string line = "cd '" + dir.string() + "' && { timeout " + std::to_string(timeLimitSeconds) + " " +
                           command + " < stdin.txt > stdout.txt 2> stderr.txt; echo $? > status.txt; }";
  const int ignored = std::system(line.c_str());
  (void)ignored;
  RunResult result;
  const std::string status = readFile(dir / "status.txt");
  result.status = status.empty() ? -1 : std::stoi(status);
  result.out = readFile(dir / "stdout.txt");
  result.err = readFile(dir / "stderr.txt");
  return result;
}

inline std::string shellQuoted(const std::string& text) {
  std::string quotedText = "'";
  for (char c : text) {
    if (c == '\'') {
      quotedText += "'\\''";
    } else {
      quotedText += c;
    }
  }
  return quotedText + "'";
}

// Runs `action` and expects it to throw a ConvertError with this status and this whole message.
template <typename Action>
void expectConvertError(Action action, ExitStatus status, const std::string& message) {
  try {
    action();
    ADD_FAILURE() << "no error; expected: " << message;
  } catch (const ConvertError& error) {
    EXPECT_EQ(error.status(), status);
    EXPECT_EQ(std::string(error.what()), message);
  }
}

// One data line of an ostrel genotype file.
struct DataLine {
  std::string individual;
  std::string population;
  std::string marker;
  std::string first;
  std::string second;
};

// The data lines of an ostrel genotype file: comments and empty lines skipped, fields split at
// blanks and tabs as ostrel splits them.
inline std::vector<DataLine> dataLines(const std::string& text) {
  std::vector<DataLine> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '%') continue;
    std::istringstream fields(line);
    DataLine data;
    fields >> data.individual >> data.population >> data.marker >> data.first >> data.second;
    lines.push_back(data);
  }
  return lines;
}

// The lines of a text, for comparing whole outputs with readable failure messages.
inline std::vector<std::string> textLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

}  // namespace ostrel::convert::testing
