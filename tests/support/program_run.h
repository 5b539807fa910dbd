#pragma once
// Runs the built programs as child processes, the way a user or a script does,
// and collects what they write: the one runner of the ostrel and the
// ostrel-convert tests. No shell is involved: arguments reach the program as
// they are.
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/test_files.h"

namespace ostrel::testing {

// What a child process wrote and how it ended.
struct ProgramRun {
  std::string console;    // standard output
  std::string errors;     // standard error
  int exitStatus = -1;    // exit code, or 128 + signal
  bool timedOut = false;  // killed at the time limit
};

constexpr int kProgramTimeLimitSeconds = 600;

// How the child's standard input holds the test's input.
enum class InputKind {
  file,  // a regular file, as with "program < file": it can be read twice
  pipe,  // a pipe, as with "cat file | program": it cannot be repositioned
};

// Runs `command` (the program, found on the PATH when its name holds no "/",
// then its arguments) in `workDir` with `input` on its standard input, which
// leaves nothing in `workDir`. Waits at most `timeoutSeconds`, then kills the
// program. A program that cannot be started ends with status 127.
// Where the child's standard error goes.
enum class ErrorsKind {
  pipe,      // a pipe, as in a script
  terminal,  // a pseudo-terminal: `errors` holds everything the terminal was sent
};

ProgramRun runCommand(const std::vector<std::string>& command, const std::filesystem::path& workDir,
                      const std::string& input, int timeoutSeconds = kProgramTimeLimitSeconds,
                      InputKind inputKind = InputKind::file, ErrorsKind errorsKind = ErrorsKind::pipe);

// runCommand for `executable` and its arguments, with standard error on a
// pseudo-terminal when `errorsOnTerminal`.
ProgramRun runProgram(const std::string& executable, const std::vector<std::string>& arguments,
                      const std::filesystem::path& workDir, const std::string& input, bool errorsOnTerminal = false,
                      int timeoutSeconds = kProgramTimeLimitSeconds);

// runCommand for a program without arguments, such as ostrel.
ProgramRun runProgram(const std::string& executable, const std::filesystem::path& workDir, const std::string& input,
                      int timeoutSeconds = kProgramTimeLimitSeconds);

// A program a test types into line by line, as a user at a terminal: its
// standard input is a pipe that stays open between lines, and its standard
// output is kept in a file the test can look at while the program waits.
class InteractiveProgram {
 public:
  InteractiveProgram(const std::string& executable, const std::filesystem::path& workDir);
  ~InteractiveProgram();  // kills the program if it still runs
  InteractiveProgram(const InteractiveProgram&) = delete;
  InteractiveProgram& operator=(const InteractiveProgram&) = delete;

  // Writes `text` to the program's standard input at once; false when the
  // program no longer reads it.
  bool type(const std::string& text);

  // The console once it is exactly `expected`, or as it stands after
  // `timeoutSeconds`.
  std::string consoleOnceItReads(const std::string& expected, int timeoutSeconds = 60) const;

  // Sends the program `signalNumber`, as Ctrl-C (SIGINT) or a closed terminal (SIGHUP) does;
  // false when it has ended.
  bool sendSignal(int signalNumber) const;

  // Closes the standard input and waits at most `timeoutSeconds` for the
  // program to end: its exit status, or 128 + signal (killed at the limit).
  int finish(int timeoutSeconds = 60);

 private:
  TempDir consoleDir_;  // outside the work folder, so the program's own files stay alone there
  pid_t child_ = -1;
  int input_ = -1;
};

// The built programs.
std::string ostrelExecutable();
std::string convertExecutable();

}  // namespace ostrel::testing
