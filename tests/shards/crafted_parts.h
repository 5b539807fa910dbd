#pragma once
// Partial files crafted by hand, as a hostile sender would: any content behind
// the file's own prefix, with a checksum that matches it, so that the reader's
// later checks are what refuse it.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "shards/partial_file.h"

namespace ostrel::testing {

// The prefix: tag, list of four, format name, version, then the CRC-32 of the content.
inline constexpr std::size_t kPartVersionAt = 19;
inline constexpr std::size_t kPartChecksumAt = 21;
inline constexpr std::size_t kPartContentAt = 25;

// A file of the format's version (or `version`) holding `content`, checksum and all.
inline std::vector<std::uint8_t> partWithContent(const std::vector<std::uint8_t>& content,
                                                 std::uint8_t version = kPartialFormatVersion) {
  std::vector<std::uint8_t> bytes = encodePartialFile(PartialFile{});
  bytes.resize(kPartContentAt);
  bytes[kPartVersionAt] = version;
  bytes.insert(bytes.end(), content.begin(), content.end());
  const auto checksum = static_cast<std::uint32_t>(crc32_z(0L, content.data(), content.size()));
  for (std::size_t b = 0; b < 4; ++b) bytes[kPartChecksumAt + b] = static_cast<std::uint8_t>(checksum >> (24 - 8 * b));
  return bytes;
}

// CBOR built byte by byte: `times` copies of `open`, then `inner`.
inline std::vector<std::uint8_t> nestedCbor(const std::vector<std::uint8_t>& open, std::size_t times,
                                            const std::vector<std::uint8_t>& inner) {
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i < times; ++i) bytes.insert(bytes.end(), open.begin(), open.end());
  bytes.insert(bytes.end(), inner.begin(), inner.end());
  return bytes;
}

// Lists in lists, `depth` deep; maps in maps under the key "k"; and a list
// whose header declares 2^60 items, followed by none.
inline std::vector<std::uint8_t> deepLists(std::size_t depth) { return nestedCbor({0x81}, depth, {0x00}); }
inline std::vector<std::uint8_t> deepMaps(std::size_t depth) { return nestedCbor({0xa1, 0x61, 'k'}, depth, {0x00}); }
inline std::vector<std::uint8_t> hugeListHeader() { return {0x9b, 0x10, 0, 0, 0, 0, 0, 0, 0}; }

}  // namespace ostrel::testing
