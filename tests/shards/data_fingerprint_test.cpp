// The fingerprint of the data: htslib's MD5 of the bytes, the same whether the
// bytes come from memory or from a file read in pieces.
#include "shards/data_fingerprint.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace ostrel {
namespace {

TEST(DataFingerprint, IsTheMd5DigestOfTheBytes) {
  // Test vectors of RFC 1321.
  EXPECT_EQ(fingerprintOfBytes(""), "md5:d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(fingerprintOfBytes("abc"), "md5:900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(fingerprintOfBytes("12345678901234567890123456789012345678901234567890123456789012345678901234567890"),
            "md5:57edf4a22be3c955ac49da2e2107b67a");
  // One byte more or a changed line end is other data.
  EXPECT_NE(fingerprintOfBytes("N01 north Mic1 120 124\n"), fingerprintOfBytes("N01 north Mic1 120 124\r\n"));
}

TEST(DataFingerprint, OfAStreamReadInPiecesEqualsThatOfItsBytes) {
  std::string bytes;
  for (int i = 0; bytes.size() < 200'000; ++i) {
    bytes += 'I';
    bytes += std::to_string(i);
    bytes += " pop";
    bytes += std::to_string(i % 11);
    bytes += " snp 1 2\n";
  }
  std::FILE* stream = std::tmpfile();
  ASSERT_NE(stream, nullptr);
  ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), stream), bytes.size());
  std::rewind(stream);
  std::string error;
  EXPECT_EQ(fingerprintOfStream(stream, error), fingerprintOfBytes(bytes));
  EXPECT_EQ(error, "");
  std::fclose(stream);
}

}  // namespace
}  // namespace ostrel
