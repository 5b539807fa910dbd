/*
 * Reduces a path or an open descriptor to a comparable identity and searches a run's files for two
 * that are one. An existing file is described by stat; when stat fails, links and folders are
 * resolved to the name a write would create. sameFile chooses which fields to compare by that same
 * split. findFileClash uses the identities stored in the roles, so it judges the file system as it
 * was when the roles were made.
 */
#include "util/file_identity.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

namespace ostrel {
namespace {

namespace fs = std::filesystem;

// Links a chain may pass before the name counts as unresolvable (as the kernel's limit).
constexpr int kMaxLinks = 40;

FileIdentity identityOf(const struct stat& info) {
  FileIdentity identity;
  identity.exists = true;
  identity.regular = S_ISREG(info.st_mode);
  identity.device = static_cast<std::uint64_t>(info.st_dev);
  identity.inode = static_cast<std::uint64_t>(info.st_ino);
  return identity;
}

// The name a write to `path` would create: a dangling symbolic link leads to
// its target, and the existing part of the path is resolved.
std::string resolvedNewName(fs::path path) {
  std::error_code ec;
  path = fs::absolute(path, ec);
  for (int links = 0; links < kMaxLinks && fs::is_symlink(fs::symlink_status(path, ec)); ++links) {
    const fs::path target = fs::read_symlink(path, ec);
    if (ec) break;
    // A relative target is read from the link's own folder, not the working directory: /a/link
    // pointing to b.txt gives /a/b.txt.
    path = target.is_absolute() ? target : path.parent_path() / target;
  }
  const fs::path resolved = fs::weakly_canonical(path, ec);
  return (ec ? path.lexically_normal() : resolved).string();
}

}  // namespace

FileIdentity identifyPath(const std::string& path) {
  struct stat info {};
  // Any stat failure, not only a missing file, leaves exists false and falls back to the name.
  if (stat(path.c_str(), &info) == 0) return identityOf(info);
  FileIdentity identity;
  identity.resolvedPath = resolvedNewName(path);
  return identity;
}

FileIdentity identifyOpenFile(int descriptor) {
  struct stat info {};
  if (fstat(descriptor, &info) == 0) return identityOf(info);
  return FileIdentity{};
}

bool sameFile(const FileIdentity& first, const FileIdentity& second) {
  if (first.exists != second.exists) return false;
  if (first.exists) {
    return first.regular && second.regular && first.device == second.device && first.inode == second.inode;
  }
  // An empty name means nothing was resolved, as after a failed fstat, so two such identities
  // never match.
  return !first.resolvedPath.empty() && first.resolvedPath == second.resolvedPath;
}

std::optional<std::string> findFileClash(const std::vector<FileRole>& inputs, const std::vector<FileRole>& outputs) {
  for (std::size_t k = 0; k < outputs.size(); ++k) {
    for (const FileRole& input : inputs) {
      if (sameFile(outputs[k].identity, input.identity)) return outputs[k].subject + " is " + input.description;
    }
    // Only earlier outputs are compared, so no output meets itself and the later one of a pair is
    // the subject.
    for (std::size_t earlier = 0; earlier < k; ++earlier) {
      if (sameFile(outputs[k].identity, outputs[earlier].identity)) {
        return outputs[k].subject + " is " + outputs[earlier].description;
      }
    }
  }
  return std::nullopt;
}

FileRole fileRole(std::string subject, std::string description, const std::string& path) {
  return FileRole{std::move(subject), std::move(description), identifyPath(path)};
}

}  // namespace ostrel
