/*
 * Stages converted data in a temporary file and delivers it at commit, by a rename for a named
 * file or by a copy for a stream. One of the two factories opens the stage, write appends to it
 * and commit ends it; after commit or a failure file_ is null, so neither may be called again. A
 * non-null file_ means a file to close and a non-empty temporaryPath_ a file to remove, which is
 * what discard goes by.
 */
#include "convert/atomic_output.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>
#include <utility>
#include <vector>

#include "convert/convert_error.h"

namespace ostrel::convert {

namespace {

namespace fs = std::filesystem;

// Bounds the search, so a folder whose entries cannot be examined ends in an error and not in an
// endless loop.
constexpr int kTemporaryNameAttempts = 100;
constexpr std::size_t kCopyBufferBytes = 1 << 16;

// Callers set errno to 0 before the call they report on, since a success may leave an old value
// there.
std::string reasonFromErrno(const char* fallback) { return errno != 0 ? std::strerror(errno) : fallback; }

// A name beside the target that no other file has: hidden, tagged with the program, random suffix.
fs::path temporaryPathBeside(const fs::path& target) {
  std::random_device entropy;
  std::mt19937_64 generator(entropy());
  // A bare name such as out.txt has no parent path. The temporary file shares the target's folder
  // because a rename cannot cross file systems.
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
    char suffix[17];
    const unsigned long long value = generator();
    // Sixteen digits take all 64 bits, the lowest four first: 0x2f gives "f2" and then fourteen
    // zeros.
    for (int k = 0; k < 16; ++k) suffix[k] = "0123456789abcdef"[(value >> (4 * k)) & 0xFU];
    suffix[16] = '\0';
    std::string name = ".";
    name += target.filename().string();
    name += ".ostrel-convert-";
    name += suffix;
    fs::path candidate = folder / name;
    std::error_code ec;
    // exists() also returns false when the check fails, so ec has to be clear before the name
    // counts as free.
    if (!fs::exists(candidate, ec) && !ec) return candidate;
  }
  throw usageError("cannot write " + inQuotes(target.string()) + ": no free name for a temporary file beside it");
}

}  // namespace

// Takes over `file`; `stream` is only borrowed and must outlive the object. A null stream makes
// commit() rename, another makes it copy.
StagedOutput::StagedOutput(std::FILE* file, std::string temporaryPath, std::string target, std::ostream* stream)
    : file_(file), temporaryPath_(std::move(temporaryPath)), target_(std::move(target)), stream_(stream) {}

StagedOutput::StagedOutput(StagedOutput&& other) noexcept
    : file_(std::exchange(other.file_, nullptr)),
      temporaryPath_(std::move(other.temporaryPath_)),
      target_(std::move(other.target_)),
      stream_(other.stream_) {}

StagedOutput::~StagedOutput() { discard(); }

StagedOutput StagedOutput::besideFile(const std::string& path) {
  const fs::path target(path);
  std::error_code ec;
  // "out/" has an empty filename and is refused even when no such folder exists.
  if (target.filename().empty() || fs::is_directory(target, ec)) {
    throw usageError("cannot write " + inQuotes(path) + ": it is a directory; expected the name of a file for -o");
  }
  const fs::path temporary = temporaryPathBeside(target);
  errno = 0;
  // "x": never take over a file that appeared under the temporary name in the meantime.
  std::FILE* file = std::fopen(temporary.c_str(), "wbx");
  if (file == nullptr) throw usageError("cannot write " + inQuotes(path) + ": " + reasonFromErrno("cannot be created"));
  return StagedOutput(file, temporary.string(), path, nullptr);
}

StagedOutput StagedOutput::forStream(std::ostream& out) {
  errno = 0;
  // The C library deletes this file when it is closed, so the path stays empty and discard() has
  // only to close it.
  std::FILE* file = std::tmpfile();
  if (file == nullptr) {
    throw usageError("cannot stage the converted data for standard output: no temporary file can be created (" +
                     reasonFromErrno("reason unknown") + "); give -o FILE");
  }
  return StagedOutput(file, "", "", &out);
}

void StagedOutput::failWriting(const std::string& reason) {
  discard();
  const std::string destination = stream_ != nullptr ? "the converted data to standard output" : inQuotes(target_);
  throw usageError("cannot write " + destination + ": " + reason);
}

void StagedOutput::write(std::string_view text) {
  errno = 0;
  if (std::fwrite(text.data(), 1, text.size(), file_) != text.size()) {
    failWriting("writing failed (" + reasonFromErrno("is the disk full?") + ")");
  }
}

void StagedOutput::commit() {
  errno = 0;
  // fwrite may have done no more than fill the buffer, so a full disk can first show here, before
  // the target is touched.
  if (std::fflush(file_) != 0 || std::ferror(file_) != 0) {
    failWriting("writing failed (" + reasonFromErrno("is the disk full?") + ")");
  }
  if (stream_ != nullptr) {
    std::rewind(file_);
    std::vector<char> buffer(kCopyBufferBytes);
    std::size_t got = 0;
    while ((got = std::fread(buffer.data(), 1, buffer.size(), file_)) > 0) {
      stream_->write(buffer.data(), static_cast<std::streamsize>(got));
    }
    stream_->flush();
    // A read error ends the loop just as the end of the file does; ferror tells them apart and
    // must be asked before fclose.
    const bool readBack = std::ferror(file_) == 0;
    std::fclose(file_);
    file_ = nullptr;
    if (!readBack || !*stream_) throw usageError("cannot write the converted data to standard output");
    return;
  }
  errno = 0;
  const bool closed = std::fclose(file_) == 0;
  // fclose gives up the FILE even when it fails, so file_ is cleared before failWriting, whose
  // discard() would close it again.
  file_ = nullptr;
  if (!closed) failWriting("writing failed (" + reasonFromErrno("is the disk full?") + ")");
  std::error_code ec;
  fs::rename(temporaryPath_, target_, ec);
  if (ec) failWriting(ec.message());
  temporaryPath_.clear();
}

void StagedOutput::discard() {
  if (file_ != nullptr) {
    std::fclose(file_);
    file_ = nullptr;
  }
  if (!temporaryPath_.empty()) {
    std::error_code ignored;
    fs::remove(temporaryPath_, ignored);
    temporaryPath_.clear();
  }
}

void writeFileAtomically(const std::string& path, std::string_view text) {
  StagedOutput output = StagedOutput::besideFile(path);
  output.write(text);
  output.commit();
}

}  // namespace ostrel::convert
