#pragma once
// Files that appear under their names all together or not at all: each is
// written completely as a pending file beside its target (util/pending_file.h,
// so a signal removes it too), and all are renamed into place only when every
// one of them is complete.
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "util/pending_file.h"

namespace ostrel {

// One file of a commit. A target that exists and is neither a regular file nor a folder (a
// device such as /dev/null, a named pipe) or that is a symbolic link (/dev/stdout) is never
// renamed over, which would replace it by a plain file: its content waits in an anonymous
// temporary file and is written through it at the commit.
struct StagedFile {
  PendingFile file;
  bool intoDevice = false;
};

// The files of one commit, written and synced, not yet in place. Whatever is still staged
// when the record goes (a caller that returned early) is removed, so no temporary file
// outlives it.
struct StagedFiles {
  std::vector<StagedFile> files;

  StagedFiles() = default;
  StagedFiles(const StagedFiles&) = delete;
  StagedFiles& operator=(const StagedFiles&) = delete;
  StagedFiles(StagedFiles&& other) noexcept;
  StagedFiles& operator=(StagedFiles&& other) noexcept;
  ~StagedFiles();
};

// Writes one file as a pending file beside `target` through `write`, which returns false when
// it could not produce its content; the data are flushed and synced here, so a full disk shows
// now and not at the commit. On success the file joins `staged`; on failure nothing of it
// remains and the message names the file ("cannot write 'DIR/x.tsv': No space left on device").
std::optional<std::string> stageFile(StagedFiles& staged, const std::filesystem::path& target,
                                     const std::function<bool(std::FILE*)>& write);

// Puts every staged file in place, in order: renamed over its target, or copied into a device.
// Should one fail, the targets already renamed by this call are removed again and the other
// temporaries deleted, so no file name holds a file of this commit; the message names the file.
std::optional<std::string> commitStagedFiles(StagedFiles& staged);

// Removes every temporary file not yet in place; the targets are not touched.
void discardStagedFiles(StagedFiles& staged);

}  // namespace ostrel
