#include "util/stream_spool.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

namespace ostrel {
namespace {

std::string readAll(std::FILE* file) {
  std::string text;
  std::vector<char> buffer(4096);
  std::size_t got = 0;
  while ((got = std::fread(buffer.data(), 1, buffer.size(), file)) > 0) text.append(buffer.data(), got);
  return text;
}

// A stream holding `text`; the spool neither knows nor cares whether it could be repositioned.
std::FILE* streamHolding(const std::string& text) {
  std::FILE* source = std::tmpfile();
  std::fwrite(text.data(), 1, text.size(), source);
  std::rewind(source);
  return source;
}

TEST(StreamSpool, CopiesEveryByteFromWhereTheStreamStandsAndRewinds) {
  // NUL bytes, lone CRs and a missing last line end must all survive: the loader reads the copy
  // as it would have read the stream.
  std::string text("answer\nA p m 1 2\r\r\nB\0x p m 1 2\rC p m 3", 36);
  for (int k = 0; k < 20000; ++k) text += "line " + std::to_string(k) + "\n";  // beyond one buffer
  std::FILE* stream = streamHolding(text);
  char answer[8];
  ASSERT_NE(std::fgets(answer, sizeof answer, stream), nullptr);  // the dialogue read this much

  StreamSpool spool = spoolToTemporaryFile(stream);
  ASSERT_NE(spool.file, nullptr) << spool.failure;
  EXPECT_EQ(spool.failure, "");
  EXPECT_EQ(readAll(spool.file), text.substr(7));
  EXPECT_EQ(std::fgetc(stream), EOF);  // the stream is read to its end and left open
  std::fclose(spool.file);
  std::fclose(stream);
}

std::FILE* noTemporaryFolder() {
  errno = ENOENT;
  return nullptr;
}

// Writes to /dev/full fail as on a full disk.
std::FILE* fullDisk() { return std::fopen("/dev/full", "w+"); }

TEST(StreamSpool, NoTemporaryFileIsAFailureWithItsReason) {
  std::FILE* stream = streamHolding("A p m 1 2\n");
  const StreamSpool spool = spoolToTemporaryFile(stream, noTemporaryFolder);
  EXPECT_EQ(spool.file, nullptr);
  EXPECT_EQ(spool.failure, "it cannot be created (No such file or directory)");
  std::fclose(stream);
}

TEST(StreamSpool, AFullDiskIsAFailureAndTheStreamIsStillReadToItsEnd) {
  std::string text;
  for (int k = 0; k < 50000; ++k) {
    text += 'i';
    text += std::to_string(k);
    text += " p m 1 2\n";
  }
  std::FILE* stream = streamHolding(text);
  const StreamSpool spool = spoolToTemporaryFile(stream, fullDisk);
  EXPECT_EQ(spool.file, nullptr);
  EXPECT_EQ(spool.failure, "writing it failed (No space left on device)");
  EXPECT_EQ(std::fgetc(stream), EOF);
  std::fclose(stream);
}

}  // namespace
}  // namespace ostrel
