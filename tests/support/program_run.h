#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace ostrel::testing {

// What a child process wrote and how it ended.
struct ProgramRun {
  std::string console;  // standard output
  std::string errors;   // standard error
  int exitStatus = -1;  // exit code, or 128 + signal
};

// Runs `executable` (no arguments) in `workDir` with `input` as its standard
// input, and collects its output. Waits at most `timeoutSeconds`, then kills it.
ProgramRun runProgram(const std::string& executable, const std::filesystem::path& workDir, const std::string& input,
                      int timeoutSeconds = 600);

// The same with command-line arguments; with `errorsOnTerminal`, standard
// error is a pseudo-terminal (standard input and output stay a file and a
// pipe) and `errors` holds everything the terminal was sent.
ProgramRun runProgram(const std::string& executable, const std::vector<std::string>& arguments,
                      const std::filesystem::path& workDir, const std::string& input, bool errorsOnTerminal = false,
                      int timeoutSeconds = 600);

// A fresh empty directory below the system's temporary directory; removed by its destructor.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

std::string readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, const std::string& content);

// The folder of shared real datasets, or an empty path when it is absent.
std::filesystem::path sharedDataDir();

// The path of the built ostrel program.
std::string ostrelExecutable();

// The tests/ source directory.
std::filesystem::path testSourceDir();

}  // namespace ostrel::testing
