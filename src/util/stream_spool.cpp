/*
 * Drains the input through one fixed buffer into the temporary file, then flushes and rewinds the
 * copy for its reader. Both failure paths return with file null and failure filled.
 */
#include "util/stream_spool.h"

#include <cerrno>
#include <cstring>
#include <vector>

namespace ostrel {
namespace {

constexpr std::size_t kCopyBufferBytes = 1 << 16;

std::string reasonFromErrno(const char* fallback) { return errno != 0 ? std::strerror(errno) : fallback; }

}  // namespace

StreamSpool spoolToTemporaryFile(std::FILE* input, TemporaryFileOpener openTemporary) {
  StreamSpool spool;
  errno = 0;
  spool.file = openTemporary();
  if (spool.file == nullptr) {
    spool.failure = "it cannot be created (" + reasonFromErrno("reason unknown") + ")";
    return spool;
  }
  std::vector<char> buffer(kCopyBufferBytes);
  bool written = true;
  for (;;) {
    const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), input);
    // Cleared after fread, so that a reason given below stems from the write.
    errno = 0;
    if (got > 0 && std::fwrite(buffer.data(), 1, got, spool.file) != got) {
      written = false;
      break;
    }
    // An input of exactly 65536 bytes fills the first read; a second, returning 0, ends the loop.
    if (got < buffer.size()) break;
  }
  if (written) {
    errno = 0;
    // Buffered bytes may meet a full disk only here.
    written = std::fflush(spool.file) == 0 && std::ferror(spool.file) == 0;
  }
  if (!written) {
    // Worded before fclose, which may change errno.
    spool.failure = "writing it failed (" + reasonFromErrno("is its disk full?") + ")";
    std::fclose(spool.file);
    spool.file = nullptr;
    // The stream is still read to its end, where a reader that got everything leaves it.
    while (std::fread(buffer.data(), 1, buffer.size(), input) > 0) {
    }
    return spool;
  }
  std::rewind(spool.file);
  return spool;
}

}  // namespace ostrel
