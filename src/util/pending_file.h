#pragma once
// A file written under a temporary name in the folder of its final name and
// renamed into place only when complete, so a failed or interrupted run never
// leaves a half-written file under the name asked for, and a file already
// there survives it.
#include <cstdio>
#include <string>

namespace ostrel {

struct PendingFile {
  std::string finalPath;
  std::string temporaryPath;  // empty when written directly
  std::FILE* stream = nullptr;
};

// Creates the temporary file beside `path` (with the permissions a new file
// of that name would get). A symbolic link is followed, so the file it points
// to gets the new content and the link stays. A device or a pipe (/dev/null,
// /dev/stdout, a named pipe) is written directly: a rename would replace it.
// False, with `error` telling why, when it cannot be created: the folder is
// missing or not writable, or `path` is a folder.
bool openPendingFile(const std::string& path, PendingFile& file, std::string& error);

// Flushes, syncs and closes the temporary file and renames it to its final
// name. False, with `error`, when any write failed or the rename did; the
// temporary file is removed then.
bool commitPendingFile(PendingFile& file, std::string& error);

// Closes and removes the temporary file; the final name is not touched.
void discardPendingFile(PendingFile& file);

// On SIGINT, SIGTERM, SIGHUP and SIGPIPE, the temporary files still open are
// removed before the process ends by the signal. Call once before opening any.
void removePendingFilesOnSignals();

}  // namespace ostrel
