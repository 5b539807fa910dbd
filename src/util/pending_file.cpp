/*
 * Opens an output under a temporary name and puts it in place by rename, or writes straight into a
 * device or pipe. A successful openPendingFile is to be followed by commitPendingFile or
 * discardPendingFile, which close the stream. Watched temporary paths sit in a process-wide slot
 * table, from which the signal handler unlinks them. An empty temporaryPath marks the direct case
 * through to the commit.
 */
#include "util/pending_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace ostrel {
namespace {

namespace fs = std::filesystem;

// The temporary files a signal must remove. Fixed slots of fixed size, so the
// handler reads them without allocating; a slot is in use while its flag is set.
constexpr std::size_t kSlots = 16;
constexpr std::size_t kPathBytes = 4096;
struct SignalSlot {
  std::atomic<bool> used{false};
  char path[kPathBytes];
};
std::array<SignalSlot, kSlots> signalSlots;

void removeOnSignal(int signalNumber) {
  for (SignalSlot& slot : signalSlots) {
    if (slot.used.load()) unlink(slot.path);
  }
  // With the default action restored, raising the signal again ends the process by that signal, so
  // its parent sees the true cause.
  std::signal(signalNumber, SIG_DFL);
  std::raise(signalNumber);
}

void watch(const std::string& path) {
  if (path.size() >= kPathBytes) return;
  for (SignalSlot& slot : signalSlots) {
    if (slot.used.load()) continue;
    // Path first, flag second: the handler reads a slot only once its flag is set, so it never
    // meets a half-copied path.
    std::memcpy(slot.path, path.c_str(), path.size() + 1);
    slot.used.store(true);
    return;
  }
}

void unwatch(const std::string& path) {
  for (SignalSlot& slot : signalSlots) {
    if (slot.used.load() && path == slot.path) slot.used.store(false);
  }
}

std::string reasonOf(int error) { return std::strerror(error); }

}  // namespace

bool openPendingFile(const std::string& path, PendingFile& file, std::string& error) {
  fs::path target(path);
  std::error_code ec;
  if (target.filename().empty() || fs::is_directory(target, ec)) {
    error = "it is a folder";
    return false;
  }
  if (fs::is_symlink(fs::symlink_status(target, ec))) {
    // A rename onto the link would replace the link itself, so the work moves to the file it leads
    // to.
    const fs::path resolved = fs::weakly_canonical(target, ec);
    if (!ec) target = resolved;
  }
  const fs::file_status status = fs::status(target, ec);
  if (!ec && fs::exists(status) && !fs::is_regular_file(status)) {
    file.finalPath = path;
    file.temporaryPath.clear();
    file.stream = std::fopen(target.c_str(), "w");
    if (file.stream == nullptr) {
      error = reasonOf(errno);
      return false;
    }
    return true;
  }
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  std::string hidden = ".";
  hidden += target.filename().string();
  hidden += ".ostrel-XXXXXX";
  std::string pattern = (folder / hidden).string();
  // mkstemp fills in the X's in place, so pattern then holds the real name; for out/a.html it
  // starts as out/.a.html.ostrel-XXXXXX.
  const int descriptor = mkstemp(pattern.data());
  if (descriptor < 0) {
    error = errno == ENOENT ? "no such folder" : reasonOf(errno);
    return false;
  }
  // mkstemp makes the file private; give it what a new file of that name gets.
  const mode_t mask = umask(0);
  // The mask can only be read by setting it, so the old one goes back at once; a mask of 022 gives
  // mode 0644.
  umask(mask);
  fchmod(descriptor, static_cast<mode_t>(0666 & ~mask));
  file.finalPath = target.string();
  file.temporaryPath = pattern;
  file.stream = fdopen(descriptor, "w");
  if (file.stream == nullptr) {
    error = reasonOf(errno);
    close(descriptor);
    unlink(pattern.c_str());
    return false;
  }
  watch(file.temporaryPath);
  return true;
}

bool commitPendingFile(PendingFile& file, std::string& error) {
  bool written = std::fflush(file.stream) == 0 && !std::ferror(file.stream);
  int writeError = written ? 0 : errno;
  // A device or a pipe cannot be synced (EINVAL); what matters there is the write.
  if (written && fsync(fileno(file.stream)) != 0 && errno != EINVAL && errno != EROFS) {
    written = false;
    writeError = errno;
  }
  // Closing can still report a write error, and it must happen even after an earlier failure,
  // whose reason is kept.
  if (std::fclose(file.stream) != 0 && written) {
    written = false;
    writeError = errno;
  }
  file.stream = nullptr;
  if (file.temporaryPath.empty()) {  // written directly: nothing to rename
    if (!written) error = writeError != 0 ? reasonOf(writeError) : "the file could not be written completely";
    return written;
  }
  if (!written) {
    error = writeError != 0 ? reasonOf(writeError) : "the file could not be written completely";
    unlink(file.temporaryPath.c_str());
    unwatch(file.temporaryPath);
    return false;
  }
  // The rename replaces an existing file in one step, so a reader finds the old content or the
  // new, never a part.
  if (std::rename(file.temporaryPath.c_str(), file.finalPath.c_str()) != 0) {
    error = reasonOf(errno);
    unlink(file.temporaryPath.c_str());
    unwatch(file.temporaryPath);
    return false;
  }
  unwatch(file.temporaryPath);
  return true;
}

void discardPendingFile(PendingFile& file) {
  if (file.stream != nullptr) std::fclose(file.stream);
  file.stream = nullptr;
  if (!file.temporaryPath.empty()) {
    unlink(file.temporaryPath.c_str());
    unwatch(file.temporaryPath);
  }
}

void removePendingFilesOnSignals() {
  for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) std::signal(signalNumber, removeOnSignal);
}

}  // namespace ostrel
