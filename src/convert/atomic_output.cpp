#include "convert/atomic_output.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

#include "convert/convert_error.h"

namespace ostrel::convert {

namespace {

namespace fs = std::filesystem;

constexpr int kTemporaryNameAttempts = 100;

// A name beside the target that no other file has: hidden, tagged with the program, random suffix.
fs::path temporaryPathBeside(const fs::path& target) {
  std::random_device entropy;
  std::mt19937_64 generator(entropy());
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
    char suffix[17];
    const unsigned long long value = generator();
    for (int k = 0; k < 16; ++k) suffix[k] = "0123456789abcdef"[(value >> (4 * k)) & 0xFU];
    suffix[16] = '\0';
    std::string name = ".";
    name += target.filename().string();
    name += ".ostrel-convert-";
    name += suffix;
    fs::path candidate = folder / name;
    std::error_code ec;
    if (!fs::exists(candidate, ec) && !ec) return candidate;
  }
  throw usageError("cannot write " + inQuotes(target.string()) + ": no free name for a temporary file beside it");
}

}  // namespace

void writeFileAtomically(const std::string& path, std::string_view text) {
  const fs::path target(path);
  std::error_code ec;
  if (target.filename().empty() || fs::is_directory(target, ec)) {
    throw usageError("cannot write " + inQuotes(path) + ": it is a directory; expected the name of a file for -o");
  }
  const fs::path temporary = temporaryPathBeside(target);

  errno = 0;
  std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
  if (!file.is_open()) {
    const std::string reason = errno != 0 ? std::strerror(errno) : "cannot be created";
    throw usageError("cannot write " + inQuotes(path) + ": " + reason);
  }
  file.write(text.data(), static_cast<std::streamsize>(text.size()));
  file.close();
  if (!file) {
    fs::remove(temporary, ec);
    throw usageError("cannot write " + inQuotes(path) + ": writing failed (is the disk full?)");
  }
  fs::rename(temporary, target, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    throw usageError("cannot write " + inQuotes(path) + ": " + ec.message());
  }
}

}  // namespace ostrel::convert
