#pragma once
// The two-bit genotype codes of a PLINK 1 .bed, four samples a byte (the first in the low
// bits): 00 the .bim's first allele twice, 01 missing, 10 a heterozygote, 11 its second allele
// twice. Tables by byte let a reader take four samples at once.
#include <array>
#include <cstddef>
#include <cstdint>

namespace ostrel::convert {

inline constexpr unsigned kPlinkMissing = 1;

// Sample `k`'s code in the bytes of a marker.
inline unsigned plinkCode(const unsigned char* bytes, std::size_t k) {
  return (static_cast<unsigned>(bytes[k >> 2]) >> (2 * (k & 3))) & 3u;
}

// Per byte: how many of its four samples have a call.
inline constexpr std::array<std::uint8_t, 256> kPlinkCalled = [] {
  std::array<std::uint8_t, 256> table{};
  for (unsigned byte = 0; byte < 256; ++byte) {
    unsigned called = 0;
    for (unsigned k = 0; k < 4; ++k) called += ((byte >> (2 * k)) & 3u) != kPlinkMissing ? 1u : 0u;
    table[byte] = static_cast<std::uint8_t>(called);
  }
  return table;
}();

// Per byte: the codes that occur among its four samples, bit c for code c.
inline constexpr std::array<std::uint8_t, 256> kPlinkCodesPresent = [] {
  std::array<std::uint8_t, 256> table{};
  for (unsigned byte = 0; byte < 256; ++byte) {
    for (unsigned k = 0; k < 4; ++k)
      table[byte] = static_cast<std::uint8_t>(table[byte] | 1u << ((byte >> (2 * k)) & 3u));
  }
  return table;
}();

// Per byte: two bits a sample, 11 where it has a call, 00 where it is missing.
inline constexpr std::array<std::uint8_t, 256> kPlinkCalledMask = [] {
  std::array<std::uint8_t, 256> table{};
  for (unsigned byte = 0; byte < 256; ++byte) {
    for (unsigned k = 0; k < 4; ++k) {
      if (((byte >> (2 * k)) & 3u) != kPlinkMissing)
        table[byte] = static_cast<std::uint8_t>(table[byte] | 3u << (2 * k));
    }
  }
  return table;
}();

}  // namespace ostrel::convert
