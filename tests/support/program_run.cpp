#include "support/program_run.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace ostrel::testing {
namespace {

using Clock = std::chrono::steady_clock;

// A pipe whose two ends close on exec: the child gets only the ends it is
// given as its standard streams.
void makePipe(int ends[2]) {
  if (pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
}

// An unnamed temporary file holding `content`, positioned at its start.
int inputFile(const std::string& content) {
  std::string pattern = (std::filesystem::temp_directory_path() / "ostrel-test-input-XXXXXX").string();
  const int fd = mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("cannot create a file for standard input");
  unlink(pattern.c_str());
  std::size_t written = 0;
  while (written < content.size()) {
    const ssize_t n = write(fd, content.data() + written, content.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      close(fd);
      throw std::runtime_error("cannot write standard input");
    }
    written += static_cast<std::size_t>(n);
  }
  lseek(fd, 0, SEEK_SET);
  return fd;
}

// Starts `command` in `workDir` with the three descriptors as its standard
// streams. Everything the child needs is prepared before fork: after it, the
// child only redirects its streams and starts the program.
pid_t startChild(const std::vector<std::string>& command, const std::string& workDir, int in, int out, int err) {
  if (command.empty()) throw std::invalid_argument("no program named");
  std::vector<char*> argv;
  for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    if (chdir(workDir.c_str()) != 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(127);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  return child;
}

int statusOf(int waitStatus) { return WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128 + WTERMSIG(waitStatus); }

// Waits for `child` to end, killing it at `deadline`; its status, with
// `killed` telling whether the deadline came first.
int waitUntil(pid_t child, Clock::time_point deadline, bool& killed) {
  killed = false;
  int status = 0;
  for (;;) {
    const pid_t done = waitpid(child, &status, WNOHANG);
    if (done == child) return statusOf(status);
    if (done < 0 && errno != EINTR) return -1;
    if (!killed && Clock::now() >= deadline) {
      kill(child, SIGKILL);
      killed = true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// Writing into a pipe whose reader has ended must fail the write, not end the
// test process: SIGPIPE is ignored while an object of this type lives.
class IgnoredBrokenPipes {
 public:
  IgnoredBrokenPipes() {
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &previous_);
  }
  ~IgnoredBrokenPipes() { sigaction(SIGPIPE, &previous_, nullptr); }
  IgnoredBrokenPipes(const IgnoredBrokenPipes&) = delete;
  IgnoredBrokenPipes& operator=(const IgnoredBrokenPipes&) = delete;

 private:
  struct sigaction previous_ = {};
};

}  // namespace

ProgramRun runCommand(const std::vector<std::string>& command, const std::filesystem::path& workDir,
                      const std::string& input, int timeoutSeconds, InputKind inputKind, ErrorsKind errorsKind) {
  const IgnoredBrokenPipes ignored;
  int inPipe[2] = {-1, -1};
  int in = -1;
  if (inputKind == InputKind::file) {
    in = inputFile(input);
  } else {
    makePipe(inPipe);
    in = inPipe[0];
  }
  int outPipe[2];
  int errPipe[2];
  makePipe(outPipe);
  if (errorsKind == ErrorsKind::terminal) {
    // The terminal's far end reads like a pipe (EIO once the program has gone); its near end is standard error.
    if (openpty(&errPipe[0], &errPipe[1], nullptr, nullptr, nullptr) != 0) throw std::runtime_error("openpty failed");
  } else {
    makePipe(errPipe);
  }
  const pid_t child = startChild(command, workDir.string(), in, outPipe[1], errPipe[1]);
  close(in);
  close(outPipe[1]);
  close(errPipe[1]);

  // Standard output, standard error and, for a pipe, the input still to be
  // written are served as they become ready, so no side waits for the other.
  ProgramRun run;
  std::size_t inputWritten = 0;
  int inputEnd = -1;
  if (inputKind == InputKind::pipe) {
    inputEnd = inPipe[1];
    fcntl(inputEnd, F_SETFL, fcntl(inputEnd, F_GETFL) | O_NONBLOCK);
    if (input.empty()) {
      close(inputEnd);
      inputEnd = -1;
    }
  }
  pollfd fds[3] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}, {inputEnd, POLLOUT, 0}};
  std::string* sinks[2] = {&run.console, &run.errors};
  const auto deadline = Clock::now() + std::chrono::seconds(timeoutSeconds);
  char buffer[65536];
  while (fds[0].fd >= 0 || fds[1].fd >= 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
      run.timedOut = true;
      break;
    }
    const int ready = poll(fds, 3, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) break;
    for (std::size_t k = 0; k < 2; ++k) {
      if (fds[k].fd < 0 || !(fds[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      const ssize_t got = read(fds[k].fd, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got > 0) {
        sinks[k]->append(buffer, static_cast<std::size_t>(got));
      } else {
        close(fds[k].fd);
        fds[k].fd = -1;
      }
    }
    if (fds[2].fd >= 0 && (fds[2].revents & (POLLOUT | POLLHUP | POLLERR))) {
      const ssize_t wrote = write(fds[2].fd, input.data() + inputWritten, input.size() - inputWritten);
      if (wrote > 0) inputWritten += static_cast<std::size_t>(wrote);
      // Done, or the program stopped reading (EPIPE): either way, its input ends here.
      const bool stopped = wrote < 0 && errno != EAGAIN && errno != EINTR;
      if (inputWritten == input.size() || stopped) {
        close(fds[2].fd);
        fds[2].fd = -1;
      }
    }
  }
  for (pollfd& fd : fds) {
    if (fd.fd >= 0) close(fd.fd);
  }
  bool killed = false;
  run.exitStatus = waitUntil(child, run.timedOut ? Clock::now() : deadline, killed);
  run.timedOut = run.timedOut || killed;
  return run;
}

ProgramRun runProgram(const std::string& executable, const std::filesystem::path& workDir, const std::string& input,
                      int timeoutSeconds) {
  return runCommand({executable}, workDir, input, timeoutSeconds);
}

InteractiveProgram::InteractiveProgram(const std::string& executable, const std::filesystem::path& workDir) {
  const std::string consolePath = (consoleDir_ / "console").string();
  const int console = open(consolePath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (console < 0) throw std::runtime_error("cannot create " + consolePath);
  int inPipe[2];
  makePipe(inPipe);
  child_ = startChild({executable}, workDir.string(), inPipe[0], console, 2);
  close(console);
  close(inPipe[0]);
  input_ = inPipe[1];
}

InteractiveProgram::~InteractiveProgram() { finish(0); }

bool InteractiveProgram::type(const std::string& text) {
  const IgnoredBrokenPipes ignored;
  std::size_t written = 0;
  while (input_ >= 0 && written < text.size()) {
    const ssize_t n = write(input_, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    written += static_cast<std::size_t>(n);
  }
  return input_ >= 0;
}

std::string InteractiveProgram::consoleOnceItReads(const std::string& expected, int timeoutSeconds) const {
  const auto deadline = Clock::now() + std::chrono::seconds(timeoutSeconds);
  std::string text = readFile(consoleDir_ / "console");
  while (text != expected && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    text = readFile(consoleDir_ / "console");
  }
  return text;
}

bool InteractiveProgram::sendSignal(int signalNumber) const { return child_ > 0 && kill(child_, signalNumber) == 0; }

int InteractiveProgram::finish(int timeoutSeconds) {
  if (input_ >= 0) {
    close(input_);
    input_ = -1;
  }
  if (child_ <= 0) return -1;
  bool killed = false;
  const int status = waitUntil(child_, Clock::now() + std::chrono::seconds(timeoutSeconds), killed);
  child_ = -1;
  return status;
}

std::string ostrelExecutable() { return OSTREL_EXECUTABLE; }

std::string convertExecutable() {
#ifdef OSTREL_CONVERT_EXECUTABLE
  return OSTREL_CONVERT_EXECUTABLE;
#else
  return "ostrel-convert";  // not built: found on the PATH, or the run ends with status 127
#endif
}

}  // namespace ostrel::testing

namespace ostrel::testing {

ProgramRun runProgram(const std::string& executable, const std::vector<std::string>& arguments,
                      const std::filesystem::path& workDir, const std::string& input, bool errorsOnTerminal,
                      int timeoutSeconds) {
  std::vector<std::string> command = {executable};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return runCommand(command, workDir, input, timeoutSeconds, InputKind::file,
                    errorsOnTerminal ? ErrorsKind::terminal : ErrorsKind::pipe);
}

}  // namespace ostrel::testing
