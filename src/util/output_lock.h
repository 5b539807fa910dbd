#pragma once
// An advisory lock (flock) on the outputs of a run, so that two runs writing the
// same report, tables, page or partial file never mix them: the second is refused
// at once with a message naming the first. The lock is a hidden file beside each
// output (".NAME.ostrel-lock", beside the folder for the tables folder) holding
// the process id and start time of the run that holds it; it is removed when the
// run ends, and the kernel drops the lock of a run that is killed.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace ostrel {

class OutputLocks {
 public:
  OutputLocks() = default;
  OutputLocks(const OutputLocks&) = delete;
  OutputLocks& operator=(const OutputLocks&) = delete;
  ~OutputLocks();  // removes the lock files and releases the locks

  // Locks the outputs at `paths` (a device such as /dev/null, or a name already
  // locked by this run, needs none): nullopt, or the message naming the run that
  // holds one ("'r.txt' is being written by another run of ostrel (process 41,
  // started 2027-01-04 02:50:01 UTC); ..."), and then this run holds none.
  std::optional<std::string> lock(const std::vector<std::filesystem::path>& paths, const std::string& startTime);

  void release();

 private:
  struct Held {
    int descriptor = -1;
    std::string path;
  };
  std::vector<Held> held_;
};

// The lock file of the output at `path`: beside the file (or folder) it leads to, links
// followed; for a name in a folder not yet made, beside the outermost missing folder.
std::filesystem::path outputLockPath(const std::filesystem::path& path);

}  // namespace ostrel
