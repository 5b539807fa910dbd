#pragma once
// One output file of a run, written under a temporary name in the folder of
// its final name and put in place only when complete, so a failed or
// interrupted run never leaves half a file under the name asked for, and a
// file already there survives it. Used for every file both programs write.
//  - A new or regular target: a hidden temporary file beside it (with the mode
//    of the file it replaces, else the permissions a new file of that name
//    gets), synced and renamed over it. A read-only file is not replaced.
//  - A symbolic link: followed, also when its file does not exist yet; the
//    file it points to gets the content, the link stays.
//  - A device, a pipe or a socket (/dev/null, /dev/stdout, a named pipe): a
//    rename would replace it, so the content waits in an anonymous temporary
//    file and is written through into it at the commit.
//  - No target at all (standard output): the content waits in an anonymous
//    temporary file until copyTo() hands it to a stream.
// A staged file neither committed nor copied is removed when it goes, and on
// SIGINT, SIGTERM, SIGHUP and SIGPIPE (see removeStagedFilesOnSignals); while
// commitTogether renames a set, such a signal waits for the last rename.
#include <signal.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

// Why a staged file could not be started; each program words it for its users.
struct StageFailure {
  enum class Kind {
    targetIsFolder,  // the name given is a folder
    folderMissing,   // the folder of the name does not exist
    readOnly,        // an existing file without write permission: not replaced
    other,           // no permission, too many open files, ...
  };
  Kind kind = Kind::other;
  std::string systemReason;  // the system's words ("No such file or directory")
};

class StagedFile {
 public:
  StagedFile() = default;
  StagedFile(StagedFile&& other) noexcept;
  StagedFile& operator=(StagedFile&& other) noexcept;
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;
  ~StagedFile();  // discards what was neither committed nor copied

  // Starts staging the content of `target` as described above.
  static std::optional<StageFailure> open(const std::filesystem::path& target, StagedFile& staged);
  // Starts staging content meant for a stream (standard output), for copyTo().
  static std::optional<StageFailure> openForStream(StagedFile& staged);

  bool isOpen() const { return stream_ != nullptr; }
  std::FILE* stream() const { return stream_; }
  // The name asked for, as given (a link's own name, not the file it points to).
  const std::filesystem::path& target() const { return target_; }
  // Where the content goes: the target, or the file its link points to.
  const std::filesystem::path& finalPath() const { return finalPath_; }
  // True for a device, a pipe or a socket, written through rather than renamed over.
  bool writesThrough() const { return mode_ == Mode::throughDevice; }

  // Appends `text`; false when the write failed (settle() tells why).
  bool write(std::string_view text);

  // Flushes and syncs the content so a full disk shows now: nullopt, or the reason.
  std::optional<std::string> settle();

  // Puts the content in place: settled, then renamed over the target or written through into
  // the device. On failure the temporary file is gone and the target is as it was (a device
  // may hold part of the content); the reason is returned.
  std::optional<std::string> commit();

  // For content staged for a stream: copies all of it to `out`, then drops the staged copy.
  std::optional<std::string> copyTo(std::ostream& out);

  // Drops the staged content; the target is not touched.
  void discard();

 private:
  enum class Mode { beside, throughDevice, forStream };

  std::FILE* stream_ = nullptr;
  Mode mode_ = Mode::beside;
  std::filesystem::path target_;     // as asked for
  std::filesystem::path finalPath_;  // renamed over at the commit (a link resolved), or the device
  std::string temporaryPath_;        // the hidden file beside finalPath_; empty for anonymous content
};

// Where an output named `target` goes: its symbolic links followed, also a dangling one (its file
// is then created where it points); a loop of links, or no link, gives `target` itself.
std::filesystem::path followOutputLinks(const std::filesystem::path& target);

// An existing regular file (links followed) that no one may write (mode 0444) or this process may
// not: an output that is not replaced, as cp refuses without -f.
bool isReadOnlyFile(const std::filesystem::path& path);

// The words ostrel uses for `failure`: "it is a folder", "no such folder", or the system's.
std::string plainReason(const StageFailure& failure);

// The message both programs show for a failure at `target`: "cannot write 'PATH': reason".
std::string cannotWrite(const std::filesystem::path& target, const std::string& reason);

// Writes one file through `write` (false: its content could not be produced) and settles it.
// On success it joins `staged`; on failure nothing of it remains and the message names it.
// A missing folder reads "no such folder", a folder as the name "it is a folder".
std::optional<std::string> stageFile(std::vector<StagedFile>& staged, const std::filesystem::path& target,
                                     const std::function<bool(std::FILE*)>& write);

// Commits the files in order, all of them or none: should one fail, the files this call already
// replaced are put back as they were and the new ones it renamed removed (what a device took
// cannot be taken back), and the other staged files dropped; the message names the file. A
// signal that comes during the renames takes effect after the last of them, so an interrupted run
// leaves the whole old set or the whole new one.
std::optional<std::string> commitTogether(std::vector<StagedFile>& staged);

// On SIGINT, SIGTERM, SIGHUP and SIGPIPE, the temporary files still staged (and the files named
// to watchOnSignals) are removed before the process ends by the signal; during commitTogether's
// renames the signal is held until the last one is done. Call once, before staging any file.
void removeStagedFilesOnSignals();

// Names a file the signal handler removes (a lock file, say), until unwatchOnSignals; at most a
// few dozen at a time, each shorter than 4096 bytes.
void watchOnSignals(const std::string& path);
void unwatchOnSignals(const std::string& path);

// Held while a file the signal handler is to remove is made and watched: a signal is delivered as
// a system call returns, so one could otherwise come between the two. This thread holds
// SIGINT, SIGTERM, SIGHUP and SIGPIPE meanwhile, and a handler on another thread waits for it.
class WatchingFile {
 public:
  WatchingFile();
  ~WatchingFile();
  WatchingFile(const WatchingFile&) = delete;
  WatchingFile& operator=(const WatchingFile&) = delete;

 private:
  sigset_t previous_{};
};

}  // namespace ostrel
