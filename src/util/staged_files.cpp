#include "util/staged_files.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace ostrel {
namespace {

namespace fs = std::filesystem;

std::string cannotWrite(const fs::path& target, const std::string& reason) {
  std::string message = "cannot write '";
  message += target.string();
  message += "': ";
  message += reason;
  return message;
}

// Flushes and syncs the stream: the error number of the first failure, or 0.
int settle(std::FILE* stream) {
  if (std::ferror(stream)) return errno != 0 ? errno : EIO;
  if (std::fflush(stream) != 0) return errno != 0 ? errno : EIO;
  // EINVAL and EROFS: a file that cannot be synced (a pipe, a special file) has nothing to wait for.
  if (::fsync(::fileno(stream)) != 0 && errno != EINVAL && errno != EROFS) return errno;
  return 0;
}

}  // namespace

StagedFiles::StagedFiles(StagedFiles&& other) noexcept : files(std::move(other.files)) { other.files.clear(); }

StagedFiles& StagedFiles::operator=(StagedFiles&& other) noexcept {
  if (this != &other) {
    discardStagedFiles(*this);
    files = std::move(other.files);
    other.files.clear();
  }
  return *this;
}

StagedFiles::~StagedFiles() { discardStagedFiles(*this); }

std::optional<std::string> stageFile(StagedFiles& staged, const fs::path& target,
                                     const std::function<bool(std::FILE*)>& write) {
  PendingFile file;
  std::string reason;
  if (!openPendingFile(target.string(), file, reason)) return cannotWrite(target, reason);
  errno = 0;
  const bool produced = write(file.stream);
  const int error = settle(file.stream);
  if (error != 0 || !produced) {
    discardPendingFile(file);
    return cannotWrite(target, error != 0 ? std::strerror(error) : "its content could not be produced");
  }
  staged.files.push_back(file);
  return std::nullopt;
}

std::optional<std::string> commitStagedFiles(StagedFiles& staged) {
  for (std::size_t n = 0; n < staged.files.size(); ++n) {
    PendingFile& file = staged.files[n];
    std::string reason;
    if (commitPendingFile(file, reason)) {
      file.temporaryPath.clear();  // in place: nothing left to discard
      continue;
    }
    file.temporaryPath.clear();  // the failed commit removed it
    const std::string message = cannotWrite(file.finalPath, reason);
    for (std::size_t done = 0; done < n; ++done) {
      std::error_code ignored;
      fs::remove(staged.files[done].finalPath, ignored);
    }
    discardStagedFiles(staged);
    return message;
  }
  staged.files.clear();
  return std::nullopt;
}

void discardStagedFiles(StagedFiles& staged) {
  for (PendingFile& file : staged.files) {
    if (file.stream != nullptr || !file.temporaryPath.empty()) discardPendingFile(file);
  }
  staged.files.clear();
}

}  // namespace ostrel
