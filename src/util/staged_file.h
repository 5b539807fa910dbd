#pragma once
// One output file of a run, written under a temporary name in the folder of
// its final name and put in place only when complete, so a failed or
// interrupted run never leaves half a file under the name asked for, and a
// file already there survives it. Used for every file both programs write.
//  - A new or regular target: a hidden temporary file beside it (with the
//    permissions a new file of that name gets), synced and renamed over it.
//  - A symbolic link: followed; the file it points to gets the content, the
//    link stays.
//  - A device, a pipe or a socket (/dev/null, /dev/stdout, a named pipe): a
//    rename would replace it, so the content waits in an anonymous temporary
//    file and is written through into it at the commit.
//  - No target at all (standard output): the content waits in an anonymous
//    temporary file until copyTo() hands it to a stream.
// A staged file neither committed nor copied is removed when it goes, and on
// SIGINT, SIGTERM, SIGHUP and SIGPIPE (see removeStagedFilesOnSignals).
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

// The words ostrel uses for `failure`: "it is a folder", "no such folder", or the system's.
std::string plainReason(const StageFailure& failure);

// The message both programs show for a failure at `target`: "cannot write 'PATH': reason".
std::string cannotWrite(const std::filesystem::path& target, const std::string& reason);

// Writes one file through `write` (false: its content could not be produced) and settles it.
// On success it joins `staged`; on failure nothing of it remains and the message names it.
// A missing folder reads "no such folder", a folder as the name "it is a folder".
std::optional<std::string> stageFile(std::vector<StagedFile>& staged, const std::filesystem::path& target,
                                     const std::function<bool(std::FILE*)>& write);

// Commits the files in order, all of them or none: should one fail, the targets this call already
// renamed are removed again (what a device took cannot be taken back) and the other staged files
// dropped; the message names the file.
std::optional<std::string> commitTogether(std::vector<StagedFile>& staged);

// On SIGINT, SIGTERM, SIGHUP and SIGPIPE, the temporary files still staged are removed before the
// process ends by the signal. Call once, before staging any file.
void removeStagedFilesOnSignals();

}  // namespace ostrel
