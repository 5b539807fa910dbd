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

// An existing target that a rename would destroy rather than replace: a device, a pipe, a
// socket, or a symbolic link (/dev/stdout is one), which the rename would replace by a file.
bool isDevice(const fs::path& target) {
  std::error_code ec;
  if (fs::is_symlink(fs::symlink_status(target, ec))) return !fs::is_directory(fs::status(target, ec));
  const fs::file_status status = fs::status(target, ec);
  return !ec && fs::exists(status) && !fs::is_regular_file(status) && !fs::is_directory(status);
}

// Copies the waiting content into the device: 0, or the error number.
int copyIntoDevice(std::FILE* content, const std::string& device) {
  std::rewind(content);
  errno = 0;
  std::FILE* out = std::fopen(device.c_str(), "wb");
  if (out == nullptr) return errno != 0 ? errno : EIO;
  char buffer[1 << 16];
  std::size_t got = 0;
  int error = 0;
  while (error == 0 && (got = std::fread(buffer, 1, sizeof buffer, content)) > 0) {
    if (std::fwrite(buffer, 1, got, out) != got) error = errno != 0 ? errno : EIO;
  }
  if (error == 0 && std::ferror(content)) error = EIO;
  if (error == 0 && std::fflush(out) != 0) error = errno != 0 ? errno : EIO;
  if (std::fclose(out) != 0 && error == 0) error = errno != 0 ? errno : EIO;
  return error;
}

void release(StagedFile& staged) {
  if (staged.intoDevice) {
    if (staged.file.stream != nullptr) std::fclose(staged.file.stream);  // a tmpfile: gone when closed
    staged.file.stream = nullptr;
  } else if (staged.file.stream != nullptr || !staged.file.temporaryPath.empty()) {
    discardPendingFile(staged.file);
  }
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
  StagedFile file;
  if (isDevice(target)) {
    // The folder of a device (/dev) is no place for a temporary file, and a rename would
    // replace the device itself.
    file.intoDevice = true;
    file.file.finalPath = target.string();
    file.file.stream = std::tmpfile();
    if (file.file.stream == nullptr) return cannotWrite(target, std::strerror(errno));
  } else {
    std::string reason;
    if (!openPendingFile(target.string(), file.file, reason)) return cannotWrite(target, reason);
  }
  errno = 0;
  const bool produced = write(file.file.stream);
  const int error = settle(file.file.stream);
  if (error != 0 || !produced) {
    release(file);
    return cannotWrite(target, error != 0 ? std::strerror(error) : "its content could not be produced");
  }
  staged.files.push_back(file);
  return std::nullopt;
}

std::optional<std::string> commitStagedFiles(StagedFiles& staged) {
  for (std::size_t n = 0; n < staged.files.size(); ++n) {
    StagedFile& file = staged.files[n];
    std::string reason;
    bool done = false;
    if (file.intoDevice) {
      const int error = copyIntoDevice(file.file.stream, file.file.finalPath);
      release(file);
      done = error == 0;
      if (!done) reason = std::strerror(error);
    } else {
      done = commitPendingFile(file.file, reason);
      file.file.temporaryPath.clear();  // renamed, or removed by the failed commit
    }
    if (done) continue;
    const std::string message = cannotWrite(file.file.finalPath, reason);
    for (std::size_t earlier = 0; earlier < n; ++earlier) {
      if (staged.files[earlier].intoDevice) continue;  // what a device took cannot be taken back
      std::error_code ignored;
      fs::remove(staged.files[earlier].file.finalPath, ignored);
    }
    discardStagedFiles(staged);
    return message;
  }
  staged.files.clear();
  return std::nullopt;
}

void discardStagedFiles(StagedFiles& staged) {
  for (StagedFile& file : staged.files) release(file);
  staged.files.clear();
}

}  // namespace ostrel
