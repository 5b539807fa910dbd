#include "util/output_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "util/staged_file.h"

namespace ostrel {
namespace {

namespace fs = std::filesystem;

constexpr int kMostAttempts = 8;

std::string quoted(const fs::path& path) {
  std::string text = "'";
  text += path.string();
  text += '\'';
  return text;
}

// What the lock file says about the run that holds it, without its line end.
std::string holderOf(int descriptor) {
  char text[512] = {};
  const ssize_t got = pread(descriptor, text, sizeof text - 1, 0);
  std::string holder(text, got > 0 ? static_cast<std::size_t>(got) : 0);
  holder.erase(std::remove_if(holder.begin(), holder.end(), [](char c) { return c == '\n' || c == '\0'; }),
               holder.end());
  return holder.empty() ? std::string("a run that is just starting") : holder;
}

// The lock file still is the file at its name (a run that ended may have removed it meanwhile).
bool stillNamed(int descriptor, const std::string& path) {
  struct stat open {};
  struct stat named {};
  return fstat(descriptor, &open) == 0 && ::stat(path.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
         open.st_ino == named.st_ino;
}

}  // namespace

fs::path outputLockPath(const fs::path& path) {
  fs::path at = followOutputLinks(path);
  std::error_code ec;
  at = fs::weakly_canonical(fs::absolute(at, ec), ec);
  if (at.filename().empty()) at = at.parent_path();
  // A name in folders not yet made: the outermost of them, so two runs making them meet.
  while (at.has_parent_path() && at != at.parent_path() && !fs::is_directory(at.parent_path(), ec)) {
    at = at.parent_path();
  }
  std::string name = ".";
  name += at.filename().string();
  name += ".ostrel-lock";
  return at.parent_path() / name;
}

OutputLocks::~OutputLocks() { release(); }

std::optional<std::string> OutputLocks::lock(const std::vector<fs::path>& paths, const std::string& startTime) {
  for (const fs::path& output : paths) {
    std::error_code ec;
    const fs::file_status status = fs::status(output, ec);
    if (fs::exists(status) && !fs::is_regular_file(status) && !fs::is_directory(status)) continue;  // a device
    const std::string path = outputLockPath(output).string();
    if (std::any_of(held_.begin(), held_.end(), [&](const Held& held) { return held.path == path; })) continue;
    int descriptor = -1;
    for (int attempt = 0; attempt < kMostAttempts && descriptor < 0; ++attempt) {
      // Watched only once it is ours, so a refused run never removes the lock of another.
      const WatchingFile watching;
      descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
      // No lock can be made where nothing can be written: the run's own writing then says why.
      if (descriptor < 0) break;
      if (flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        const std::string holder = holderOf(descriptor);
        close(descriptor);
        release();
        if (error != EWOULDBLOCK) return "cannot lock the output " + quoted(output) + ": " + std::strerror(error);
        return quoted(output) + " is being written by another run of ostrel (" + holder +
               "); wait for it to end, or give this run other outputs";
      }
      if (!stillNamed(descriptor, path)) {
        close(descriptor);
        descriptor = -1;
        continue;
      }
      watchOnSignals(path);
    }
    if (descriptor < 0) continue;
    held_.push_back(Held{descriptor, path});
    const std::string holder = "process " + std::to_string(getpid()) + ", started " + startTime + "\n";
    if (ftruncate(descriptor, 0) == 0) {
      [[maybe_unused]] const ssize_t wrote = pwrite(descriptor, holder.data(), holder.size(), 0);
    }
  }
  return std::nullopt;
}

void OutputLocks::release() {
  // Removed while still locked, so a run that opened it meanwhile finds it gone and tries again.
  for (auto at = held_.rbegin(); at != held_.rend(); ++at) {
    unlink(at->path.c_str());
    unwatchOnSignals(at->path);
    close(at->descriptor);
  }
  held_.clear();
}

}  // namespace ostrel
