#include "cli/output_folders.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <system_error>

namespace ostrel {
namespace {

namespace fs = std::filesystem;

// Built by appending: GCC 12 warns falsely on "literal" + string here.
std::string quoted(const fs::path& path) {
  std::string text(1, '\'');
  text.append(path.string());
  text.push_back('\'');
  return text;
}

std::string joined(std::initializer_list<std::string_view> parts) {
  std::string text;
  for (const std::string_view part : parts) text.append(part);
  return text;
}

// An existing folder that must take new files.
std::optional<std::string> folderProblem(const fs::path& folder) {
  std::error_code ec;
  const fs::file_status status = fs::status(folder, ec);
  if (!fs::exists(status)) return "no such folder";
  if (!fs::is_directory(status)) return joined({quoted(folder), " is not a folder"});
  // A new file needs write and search permission on its folder (a read-only file system too).
  if (::access(folder.c_str(), W_OK | X_OK) != 0) {
    if (errno == EROFS) return joined({"the folder ", quoted(folder), " is on a read-only file system"});
    return joined({"no permission to write in the folder ", quoted(folder)});
  }
  return std::nullopt;
}

fs::path folderOf(const fs::path& file) {
  const fs::path parent = file.parent_path();
  return parent.empty() ? fs::path(".") : parent;
}

// The page may go into the tables folder, or a folder on its way, that the run creates before
// it writes the page; the tables folder's own check covers it.
bool insideNewTablesFolder(const std::string& page, const std::optional<std::string>& tablesDir) {
  if (!tablesDir) return false;
  std::error_code ec;
  const fs::path folder = fs::absolute(folderOf(page), ec).lexically_normal();
  if (ec || fs::exists(folder, ec)) return false;
  const fs::path tables = fs::absolute(*tablesDir, ec).lexically_normal();
  if (ec) return false;
  const fs::path within = tables.lexically_relative(folder);
  return !within.empty() && *within.begin() != "..";
}

}  // namespace

std::optional<std::string> outputFileProblem(const std::string& target) {
  std::error_code ec;
  const fs::file_status status = fs::status(target, ec);  // through a link
  if (fs::is_directory(status)) return "it is a folder";
  if (fs::exists(status) && !fs::is_regular_file(status)) return std::nullopt;
  // A link's content goes to the file it leads to, so that file's folder takes the new copy
  // (a link that leads nowhere is replaced by the file, in its own folder).
  fs::path file = target;
  if (fs::exists(status) && fs::is_symlink(fs::symlink_status(target, ec))) {
    const fs::path resolved = fs::canonical(target, ec);
    if (!ec) file = resolved;
  }
  return folderProblem(folderOf(file));
}

std::optional<std::string> outputFolderProblem(const std::string& folder) {
  std::error_code ec;
  const fs::file_status status = fs::status(folder, ec);
  if (fs::exists(status)) {
    if (!fs::is_directory(status)) return "it is not a folder";
    return folderProblem(folder);
  }
  // The missing folders are made inside the nearest one that exists.
  fs::path existing = fs::path(folder).lexically_normal();
  if (existing.has_filename() == false) existing = existing.parent_path();
  do {
    existing = folderOf(existing);
  } while (!fs::exists(fs::symlink_status(existing, ec)) && existing != "." && existing != existing.root_path());
  return folderProblem(existing);
}

std::optional<std::string> findUnwritableOutput(const BatchOptions& options) {
  if (options.reportPath) {
    if (const std::optional<std::string> problem = outputFileProblem(*options.reportPath)) {
      return joined({"cannot create the report '", *options.reportPath, "': ", *problem});
    }
  }
  if (options.htmlPath && !insideNewTablesFolder(*options.htmlPath, options.tablesDir)) {
    if (const std::optional<std::string> problem = outputFileProblem(*options.htmlPath)) {
      return joined({"cannot write '", *options.htmlPath, "': ", *problem});
    }
  }
  if (options.tablesDir) {
    if (const std::optional<std::string> problem = outputFolderProblem(*options.tablesDir)) {
      return joined({"cannot write tables into '", *options.tablesDir, "': ", *problem});
    }
  }
  if (options.partialPath) {
    if (const std::optional<std::string> problem = outputFileProblem(*options.partialPath)) {
      return joined({"cannot create the partial file '", *options.partialPath, "': ", *problem});
    }
  }
  return std::nullopt;
}

}  // namespace ostrel
