#include "util/staged_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <system_error>

namespace ostrel {
namespace {

namespace fs = std::filesystem;

constexpr int kTemporaryNameAttempts = 100;

std::string cannotWrite(const fs::path& target, const std::string& reason) {
  std::string message = "cannot write '";
  message += target.string();
  message += "': ";
  message += reason;
  return message;
}

// Creates a new file beside `target` under a name no file has; -1 with errno set on failure.
int createTemporaryBeside(const fs::path& target, fs::path& temporary) {
  static thread_local std::mt19937_64 generator{std::random_device{}()};
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
    const unsigned long long value = generator();
    std::string name = ".";
    name += target.filename().string();
    name += ".ostrel-";
    for (int k = 0; k < 16; ++k) name += "0123456789abcdef"[(value >> (4 * k)) & 0xFU];
    temporary = folder / name;
    // 0666: the process's umask gives the file the permissions any new file would have.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

void removeQuietly(const fs::path& path) {
  std::error_code ignored;
  fs::remove(path, ignored);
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
  std::error_code ec;
  if (target.filename().empty() || fs::is_directory(target, ec)) {
    return cannotWrite(target, "it is a folder, not a file name");
  }
  fs::path temporary;
  const int fd = createTemporaryBeside(target, temporary);
  if (fd < 0) return cannotWrite(target, std::strerror(errno));
  std::FILE* stream = ::fdopen(fd, "wb");
  if (stream == nullptr) {
    const int error = errno;
    ::close(fd);
    removeQuietly(temporary);
    return cannotWrite(target, std::strerror(error));
  }
  errno = 0;
  const bool produced = write(stream);
  int error = std::ferror(stream) ? (errno != 0 ? errno : EIO) : 0;
  if (error == 0 && std::fflush(stream) != 0) error = errno != 0 ? errno : EIO;
  // A full disk may show itself only when the data reach it.
  if (error == 0 && ::fsync(::fileno(stream)) != 0 && errno != EINVAL && errno != EROFS) error = errno;
  if (std::fclose(stream) != 0 && error == 0) error = errno != 0 ? errno : EIO;
  if (error != 0 || !produced) {
    removeQuietly(temporary);
    return cannotWrite(target, error != 0 ? std::strerror(error) : "its content could not be produced");
  }
  staged.files.push_back(StagedFile{target, temporary});
  return std::nullopt;
}

std::optional<std::string> commitStagedFiles(StagedFiles& staged) {
  for (std::size_t n = 0; n < staged.files.size(); ++n) {
    StagedFile& file = staged.files[n];
    std::error_code ec;
    fs::rename(file.temporary, file.target, ec);
    if (!ec) {
      file.temporary.clear();
      continue;
    }
    const std::string message = cannotWrite(file.target, ec.message());
    for (std::size_t done = 0; done < n; ++done) removeQuietly(staged.files[done].target);
    discardStagedFiles(staged);
    return message;
  }
  staged.files.clear();
  return std::nullopt;
}

void discardStagedFiles(StagedFiles& staged) {
  for (StagedFile& file : staged.files) {
    if (!file.temporary.empty()) removeQuietly(file.temporary);
  }
  staged.files.clear();
}

}  // namespace ostrel
