#include "util/staged_file.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace ostrel {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kCopyBufferBytes = 1 << 16;

// The temporary files a signal must remove. Fixed slots of fixed size, so the handler reads
// them without allocating; a slot is in use while its flag is set. This is the one piece of
// process-wide state: a signal handler can reach nothing else.
constexpr std::size_t kSlots = 32;
constexpr std::size_t kPathBytes = 4096;
struct SignalSlot {
  std::atomic<bool> used{false};
  char path[kPathBytes];
};
std::array<SignalSlot, kSlots> signalSlots;

// While a set of files is being renamed into place a signal only notes itself, on whichever
// thread it lands, and acts once the last rename is done: the set appears whole or not at all.
enum SignalState : int { kIdle, kCommitting, kDying };
std::atomic<int> signalState{kIdle};
std::atomic<int> heldSignal{0};

// Threads between creating a temporary file and watching it. They hold the signals meanwhile
// (a signal is delivered as a system call returns, the file just made but not yet watched), and
// a handler on another thread waits for them before it sweeps.
std::atomic<int> filesBeingWatched{0};

[[noreturn]] void dieBySignal(int signalNumber) {
  constexpr int kMostWaits = 100000;
  const timespec tenMicroseconds{0, 10000};
  for (int wait = 0; wait < kMostWaits && filesBeingWatched.load() > 0; ++wait) nanosleep(&tenMicroseconds, nullptr);
  for (SignalSlot& slot : signalSlots) {
    if (slot.used.load()) unlink(slot.path);
  }
  std::signal(signalNumber, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signalNumber);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  std::raise(signalNumber);
  std::_Exit(128 + signalNumber);
}

void removeOnSignal(int signalNumber) {
  for (;;) {
    int state = kIdle;
    if (signalState.compare_exchange_strong(state, kDying)) dieBySignal(signalNumber);
    if (state == kDying) {
      for (;;) pause();  // another thread is ending the process by a signal
    }
    int none = 0;
    heldSignal.compare_exchange_strong(none, signalNumber);
    if (signalState.load() == kCommitting) return;
    // The renames ended meanwhile and may not have seen the note: take it back and act.
    int mine = signalNumber;
    if (!heldSignal.compare_exchange_strong(mine, 0)) return;
  }
}

// Enters the renames of a set; false when a signal is already ending the process.
bool beginHoldingSignals() {
  int idle = kIdle;
  return signalState.compare_exchange_strong(idle, kCommitting);
}

// Leaves the renames; a signal that came meanwhile now ends the process.
void endHoldingSignals() {
  signalState.store(kIdle);
  if (const int held = heldSignal.exchange(0); held != 0) {
    int idle = kIdle;
    if (signalState.compare_exchange_strong(idle, kDying)) dieBySignal(held);
    for (;;) pause();  // another signal got there first and ends the process
  }
}

}  // namespace

void watchOnSignals(const std::string& path) {
  if (path.size() >= kPathBytes) return;
  for (SignalSlot& slot : signalSlots) {
    if (slot.used.load()) continue;
    std::memcpy(slot.path, path.c_str(), path.size() + 1);
    slot.used.store(true);
    return;
  }
}

void unwatchOnSignals(const std::string& path) {
  for (SignalSlot& slot : signalSlots) {
    if (slot.used.load() && path == slot.path) slot.used.store(false);
  }
}

namespace {

// Zero becomes EIO, so a failure that left errno unset is not described as a success.
std::string reasonOf(int error) { return std::strerror(error != 0 ? error : EIO); }

StageFailure failure(StageFailure::Kind kind, int error) { return StageFailure{kind, reasonOf(error)}; }

// An existing target a rename would destroy rather than replace: a device, a pipe, a socket.
bool isSpecialFile(const fs::path& path) {
  // A name not yet taken gives false here and so takes the route of the temporary file and rename.
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  return !ec && fs::exists(status) && !fs::is_regular_file(status) && !fs::is_directory(status);
}

// Flushes and syncs `stream`: the error number of the first failure, or 0.
int settleStream(std::FILE* stream) {
  // The stream's error flag stays set after a failed write, which a later successful flush would
  // hide.
  if (std::ferror(stream)) return errno != 0 ? errno : EIO;
  if (std::fflush(stream) != 0) return errno != 0 ? errno : EIO;
  // EINVAL and EROFS: a file that cannot be synced (a pipe, a special file) has nothing to wait for.
  if (::fsync(::fileno(stream)) != 0 && errno != EINVAL && errno != EROFS) return errno;
  return 0;
}

// Copies the anonymous content into the device: 0, or the error number.
int copyIntoDevice(std::FILE* content, const fs::path& device) {
  // The content was just written, so the stream must be repositioned before reading; rewind also
  // clears the error flag, which settle has checked by then.
  std::rewind(content);
  errno = 0;
  std::FILE* out = std::fopen(device.c_str(), "wb");
  if (out == nullptr) return errno != 0 ? errno : EIO;
  std::array<char, kCopyBufferBytes> buffer{};
  std::size_t got = 0;
  int error = 0;
  // The error is tested first, so a failed write ends the loop before another block is read.
  while (error == 0 && (got = std::fread(buffer.data(), 1, buffer.size(), content)) > 0) {
    if (std::fwrite(buffer.data(), 1, got, out) != got) error = errno != 0 ? errno : EIO;
  }
  // fread returns 0 both at the end and on a failure; the flag tells them apart.
  if (error == 0 && std::ferror(content)) error = EIO;
  if (error == 0 && std::fflush(out) != 0) error = errno != 0 ? errno : EIO;
  // The device is closed whatever happened before, and the first error is the one returned.
  if (std::fclose(out) != 0 && error == 0) error = errno != 0 ? errno : EIO;
  return error;
}

}  // namespace

// The source gives up its stream and temporary name, so its destructor has nothing to close or
// unlink. std::exchange empties the name for certain, which a plain move of a string does not
// promise. The signal slot is found by path and needs no change.
StagedFile::StagedFile(StagedFile&& other) noexcept
    : stream_(std::exchange(other.stream_, nullptr)),
      mode_(other.mode_),
      target_(std::move(other.target_)),
      finalPath_(std::move(other.finalPath_)),
      temporaryPath_(std::exchange(other.temporaryPath_, std::string())) {}

StagedFile& StagedFile::operator=(StagedFile&& other) noexcept {
  if (this != &other) {
    // Without this the stream held so far would leak and its temporary file would stay behind.
    discard();
    stream_ = std::exchange(other.stream_, nullptr);
    mode_ = other.mode_;
    target_ = std::move(other.target_);
    finalPath_ = std::move(other.finalPath_);
    temporaryPath_ = std::exchange(other.temporaryPath_, std::string());
  }
  return *this;
}

StagedFile::~StagedFile() { discard(); }

std::optional<StageFailure> StagedFile::open(const fs::path& target, StagedFile& staged) {
  staged.discard();
  std::error_code ec;
  if (target.filename().empty() || fs::is_directory(target, ec)) {
    return StageFailure{StageFailure::Kind::targetIsFolder, reasonOf(EISDIR)};
  }
  const fs::path finalPath = followOutputLinks(target);
  staged.target_ = target;
  staged.finalPath_ = finalPath;
  if (isSpecialFile(finalPath)) {
    // The folder of a device (/dev) is no place for a temporary file.
    errno = 0;
    staged.mode_ = Mode::throughDevice;
    staged.stream_ = std::tmpfile();
    if (staged.stream_ == nullptr) return failure(StageFailure::Kind::other, errno);
    return std::nullopt;
  }
  if (isReadOnlyFile(finalPath)) return StageFailure{StageFailure::Kind::readOnly, reasonOf(EACCES)};
  const fs::path folder = finalPath.has_parent_path() ? finalPath.parent_path() : fs::path(".");
  std::string hidden = ".";
  hidden += finalPath.filename().string();
  hidden += ".ostrel-XXXXXX";
  std::string pattern = (folder / hidden).string();
  int descriptor = -1;
  {
    const WatchingFile watching;
    descriptor = mkstemp(pattern.data());
    if (descriptor >= 0) watchOnSignals(pattern);
  }
  if (descriptor < 0) {
    const int error = errno;
    return failure(error == ENOENT ? StageFailure::Kind::folderMissing : StageFailure::Kind::other, error);
  }
  // mkstemp makes the file private; give it the mode of the file it replaces, or what a new
  // file of that name gets.
  struct stat existing {};
  if (::stat(finalPath.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
    fchmod(descriptor, existing.st_mode & 07777);
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(descriptor, static_cast<mode_t>(0666 & ~mask));
  }
  staged.mode_ = Mode::beside;
  staged.temporaryPath_ = pattern;
  staged.stream_ = fdopen(descriptor, "wb");
  if (staged.stream_ == nullptr) {
    const int error = errno;
    close(descriptor);
    staged.discard();
    return failure(StageFailure::Kind::other, error);
  }
  return std::nullopt;
}

// With no target or final path, such content leaves through copyTo; commit answers it with EBADF.
std::optional<StageFailure> StagedFile::openForStream(StagedFile& staged) {
  staged.discard();
  errno = 0;
  staged.mode_ = Mode::forStream;
  staged.target_.clear();
  staged.finalPath_.clear();
  staged.stream_ = std::tmpfile();
  if (staged.stream_ == nullptr) return failure(StageFailure::Kind::other, errno);
  return std::nullopt;
}

// True may only mean that the text reached the stream's buffer; settle forces it out and reports
// later errors.
bool StagedFile::write(std::string_view text) {
  errno = 0;
  return stream_ != nullptr && std::fwrite(text.data(), 1, text.size(), stream_) == text.size();
}

// Leaves the stream open, so it can run more than once: stageFile settles a file and commit
// settles it again.
std::optional<std::string> StagedFile::settle() {
  if (stream_ == nullptr) return reasonOf(EBADF);
  const int error = settleStream(stream_);
  if (error != 0) return reasonOf(error);
  return std::nullopt;
}

std::optional<std::string> StagedFile::commit() {
  if (stream_ == nullptr || mode_ == Mode::forStream) return reasonOf(EBADF);
  if (auto problem = settle()) {
    discard();
    return problem;
  }
  if (mode_ == Mode::throughDevice) {
    const int error = copyIntoDevice(stream_, finalPath_);
    discard();
    if (error != 0) return reasonOf(error);
    return std::nullopt;
  }
  errno = 0;
  const bool closed = std::fclose(stream_) == 0;
  const int closeError = errno;
  stream_ = nullptr;
  if (!closed) {
    discard();
    return reasonOf(closeError);
  }
  if (std::rename(temporaryPath_.c_str(), finalPath_.c_str()) != 0) {
    const int error = errno;
    discard();
    return reasonOf(error);
  }
  unwatchOnSignals(temporaryPath_);
  temporaryPath_.clear();
  return std::nullopt;
}

std::optional<std::string> StagedFile::copyTo(std::ostream& out) {
  if (stream_ == nullptr) return reasonOf(EBADF);
  if (auto problem = settle()) {
    discard();
    return problem;
  }
  std::rewind(stream_);
  std::array<char, kCopyBufferBytes> buffer{};
  std::size_t got = 0;
  // A stream that has failed ignores further writes and keeps its state, so one test after the
  // loop is enough.
  while ((got = std::fread(buffer.data(), 1, buffer.size(), stream_)) > 0) {
    out.write(buffer.data(), static_cast<std::streamsize>(got));
  }
  out.flush();
  // Read before discard, which closes the stream.
  const bool readBack = std::ferror(stream_) == 0;
  discard();
  if (!readBack) return reasonOf(EIO);
  if (!out) return std::string("the stream refused the data");
  return std::nullopt;
}

void StagedFile::discard() {
  if (stream_ != nullptr) std::fclose(stream_);  // anonymous content goes with it
  stream_ = nullptr;
  if (!temporaryPath_.empty()) {
    unlink(temporaryPath_.c_str());
    unwatchOnSignals(temporaryPath_);
    temporaryPath_.clear();
  }
}

fs::path followOutputLinks(const fs::path& target) {
  constexpr int kMostLinks = 40;
  fs::path at = target;
  std::error_code ec;
  for (int hop = 0; hop < kMostLinks && fs::is_symlink(fs::symlink_status(at, ec)); ++hop) {
    const fs::path next = fs::read_symlink(at, ec);
    if (ec) return target;
    at = next.is_absolute() ? next : at.parent_path() / next;
  }
  if (fs::is_symlink(fs::symlink_status(at, ec))) return target;
  if (at == target) return target;
  const fs::path resolved = fs::weakly_canonical(at, ec);
  return ec ? at : resolved;
}

bool isReadOnlyFile(const fs::path& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
  return (status.st_mode & 0222) == 0 || ::access(path.c_str(), W_OK) != 0;
}

WatchingFile::WatchingFile() {
  sigset_t held;
  sigemptyset(&held);
  for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaddset(&held, signalNumber);
  pthread_sigmask(SIG_BLOCK, &held, &previous_);
  filesBeingWatched.fetch_add(1);
  if (signalState.load() == kDying) {
    for (;;) pause();  // a signal is ending the process: make no new file
  }
}

WatchingFile::~WatchingFile() {
  filesBeingWatched.fetch_sub(1);
  pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

std::string cannotWrite(const fs::path& target, const std::string& reason) {
  std::string message = "cannot write '";
  message += target.string();
  message += "': ";
  message += reason;
  return message;
}

std::string plainReason(const StageFailure& failure) {
  switch (failure.kind) {
    case StageFailure::Kind::targetIsFolder:
      return "it is a folder";
    case StageFailure::Kind::folderMissing:
      return "no such folder";
    case StageFailure::Kind::readOnly:
      return "it is read-only; remove it or make it writable first";
    case StageFailure::Kind::other:
      break;
  }
  return failure.systemReason;
}

std::optional<std::string> stageFile(std::vector<StagedFile>& staged, const fs::path& target,
                                     const std::function<bool(std::FILE*)>& write) {
  // Until it moves into the list the file belongs to this function, so an early return removes it
  // through the destructor.
  StagedFile file;
  if (const std::optional<StageFailure> failed = StagedFile::open(target, file)) {
    return cannotWrite(target, plainReason(*failed));
  }
  errno = 0;
  const bool produced = write(file.stream());
  // Settled before produced is looked at, so a full disk is reported by its own reason and not as
  // missing content.
  if (const std::optional<std::string> problem = file.settle()) return cannotWrite(target, *problem);
  if (!produced) return cannotWrite(target, "its content could not be produced");
  staged.push_back(std::move(file));
  return std::nullopt;
}

namespace {

// A second name for the file a commit is about to replace, so that a failure later in the same
// set can put it back: a hard link beside it, hidden. Empty where there is no such file or the
// file system takes no links; the commit then only removes what it renamed, as before.
std::string keepOldFile(const fs::path& finalPath) {
  struct stat existing {};
  if (::lstat(finalPath.c_str(), &existing) != 0 || !S_ISREG(existing.st_mode)) return {};
  const fs::path folder = finalPath.has_parent_path() ? finalPath.parent_path() : fs::path(".");
  std::string hidden = ".";
  hidden += finalPath.filename().string();
  hidden += ".ostrel-old-XXXXXX";
  std::string pattern = (folder / hidden).string();
  const int descriptor = mkstemp(pattern.data());
  if (descriptor < 0) return {};
  close(descriptor);
  unlink(pattern.c_str());
  if (link(finalPath.c_str(), pattern.c_str()) != 0) return {};
  return pattern;
}

}  // namespace

std::optional<std::string> commitTogether(std::vector<StagedFile>& staged) {
  if (!beginHoldingSignals()) {
    for (;;) pause();  // a signal is ending the process: no file of the set is renamed
  }
  struct Renamed {
    fs::path placedAt;
    std::string oldFile;  // the replaced file's second name, or empty
  };
  std::vector<Renamed> renamed;
  for (StagedFile& file : staged) {
    const bool intoDevice = file.writesThrough();
    const fs::path placedAt = file.finalPath();
    std::string oldFile = intoDevice ? std::string() : keepOldFile(placedAt);
    if (const std::optional<std::string> problem = file.commit()) {
      const std::string message = cannotWrite(file.target(), *problem);
      if (!oldFile.empty()) unlink(oldFile.c_str());
      // Back to the set as it was: each replaced file returns under its name, each new one goes.
      for (const Renamed& done : renamed) {
        if (!done.oldFile.empty() && std::rename(done.oldFile.c_str(), done.placedAt.c_str()) == 0) continue;
        std::error_code ignored;
        fs::remove(done.placedAt, ignored);
      }
      staged.clear();  // the rest are dropped as they go
      endHoldingSignals();
      return message;
    }
    if (!intoDevice) renamed.push_back(Renamed{placedAt, std::move(oldFile)});
  }
  for (const Renamed& done : renamed) {
    if (!done.oldFile.empty()) unlink(done.oldFile.c_str());
  }
  staged.clear();
  endHoldingSignals();
  return std::nullopt;
}

void removeStagedFilesOnSignals() {
  for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) std::signal(signalNumber, removeOnSignal);
}

}  // namespace ostrel
