#pragma once
// Whether two names lead to one file, so that no output of a run replaces one
// of its inputs or another of its outputs. An existing file is known by its
// device and inode (symbolic links followed, hard links alike); a name not yet
// taken by the folder it resolves to and its own name.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ostrel {

struct FileIdentity {
  bool exists = false;
  bool regular = false;  // an existing regular file: the only kind a write can replace
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::string resolvedPath;  // a name not yet taken: its real folder and its name
};

// What `path` names now.
FileIdentity identifyPath(const std::string& path);

// What an open file descriptor reads or writes.
FileIdentity identifyOpenFile(int descriptor);

// Writing to one would replace the other: the same regular file, or the same
// name not yet taken. Devices and pipes (/dev/null, a terminal) never clash.
bool sameFile(const FileIdentity& first, const FileIdentity& second);

// A file a run reads or writes, as the messages name it.
struct FileRole {
  std::string subject;      // as the command line gives it: "--html 'd.txt'"
  std::string description;  // as the other file of a clash: "the data file"
  FileIdentity identity;
};

// The first output that is an input, or an output before it, as a message
// without the program's name: "--html 'd.txt' is the data file".
std::optional<std::string> findFileClash(const std::vector<FileRole>& inputs, const std::vector<FileRole>& outputs);

// A role for `path`, identified now.
FileRole fileRole(std::string subject, std::string description, const std::string& path);

}  // namespace ostrel
