#pragma once
// Files that appear under their names all together or not at all: each is
// written under a fresh hidden name in its target's folder and renamed over
// its target only when every one of them is complete.
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ostrel {

struct StagedFile {
  std::filesystem::path target;
  std::filesystem::path temporary;  // empty once renamed or removed
};

// The files of one commit. Whatever is still staged when the record goes (a
// caller that returned early) is removed, so no temporary file outlives it.
struct StagedFiles {
  std::vector<StagedFile> files;

  StagedFiles() = default;
  StagedFiles(const StagedFiles&) = delete;
  StagedFiles& operator=(const StagedFiles&) = delete;
  StagedFiles(StagedFiles&& other) noexcept;
  StagedFiles& operator=(StagedFiles&& other) noexcept;
  ~StagedFiles();
};

// Writes one file under a new temporary name beside `target` (".NAME.ostrel-XXXXXXXXXXXXXXXX",
// created exclusively, with the permissions a new file gets) through `write`, which returns
// false when it could not produce its content; the stream is flushed, synced and closed here.
// On success the file joins `staged`; on failure nothing of it remains and the message says
// which file and why ("cannot write 'DIR/x.tsv': No space left on device").
std::optional<std::string> stageFile(StagedFiles& staged, const std::filesystem::path& target,
                                     const std::function<bool(std::FILE*)>& write);

// Renames every staged file over its target, in order. Should a rename fail, the targets
// already renamed by this call are removed again and the other temporaries deleted, so no
// target holds a file of this commit; the message names the file.
std::optional<std::string> commitStagedFiles(StagedFiles& staged);

// Removes every temporary file not yet renamed; the targets are not touched.
void discardStagedFiles(StagedFiles& staged);

}  // namespace ostrel
