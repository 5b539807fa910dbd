#pragma once
// A genotype cell read as a small number, its code, that indexes a table kept per
// marker: for loops that visit every cell of many individuals (the observed
// ratios) and would otherwise decode each genotype and branch on its marker's width.
// Code 0 is "not typed" at every width.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "data/genotype_store.h"

namespace ostrel {

// Above this many alleles a marker's codes (1 + alleles^2) are too many for a table.
inline constexpr std::int32_t kMostCodedAlleles = 64;

// How many codes a marker of this width and allele count takes (0 with more
// than kMostCodedAlleles alleles in a byte-wide cell: read such cells as genotypes).
inline std::size_t codeCount(GenotypeWidth width, std::int32_t alleles) {
  switch (width) {
    case GenotypeWidth::kTwoBits:
    case GenotypeWidth::kTwoBitsFlipped:
      return 4;
    case GenotypeWidth::kFourBits:
      return 16;
    default:
      if (alleles > kMostCodedAlleles) return 0;
      return 1 + static_cast<std::size_t>(alleles) * static_cast<std::size_t>(alleles);
  }
}

inline const std::uint8_t* storeRow(const GenotypeStore& store, std::int32_t individual) {
  return store.bytes.data() + static_cast<std::size_t>(individual) * store.rowBytes;
}

// The code of the cell at `marker` of `row` (storeRow) for a marker of two- or four-bit cells.
inline unsigned narrowCode(const std::uint8_t* row, std::uint64_t bitAt, unsigned mask) {
  return (static_cast<unsigned>(row[bitAt >> 3]) >> (bitAt & 7u)) & mask;
}

// The code of any cell of a marker with codeCount > 0.
inline std::uint32_t cellCode(const GenotypeStore& store, const std::uint8_t* row, std::int32_t marker,
                              std::int32_t alleles) {
  const auto m = static_cast<std::size_t>(marker);
  switch (store.width[m]) {
    case GenotypeWidth::kTwoBits:
    case GenotypeWidth::kTwoBitsFlipped:
      return narrowCode(row, store.bitAt[m], 3u);
    case GenotypeWidth::kFourBits:
      return narrowCode(row, store.bitAt[m], 15u);
    default: {
      const std::size_t bytes = store_detail::alleleBytes(store.width[m]);
      const std::uint8_t* at = row + (store.bitAt[m] >> 3);
      const std::uint32_t a = store_detail::readUnsigned(at, bytes);
      if (a == store_detail::missingCode(bytes)) return 0;
      const std::uint32_t b = store_detail::readUnsigned(at + bytes, bytes);
      return 1 + a * static_cast<std::uint32_t>(alleles) + b;
    }
  }
}

// The genotype a code other than 0 stands for, as readCell gives it; false for a
// code that names none of the marker's `alleles` alleles.
inline bool genotypeOfCode(GenotypeWidth width, std::int32_t alleles, std::uint32_t code, Genotype& genotype) {
  if (code == 0) return false;
  switch (width) {
    case GenotypeWidth::kTwoBits:
    case GenotypeWidth::kTwoBitsFlipped:
      if (code == 2) {
        genotype = width == GenotypeWidth::kTwoBitsFlipped ? Genotype{1, 0} : Genotype{0, 1};
      } else {
        const std::int32_t allele = code == 1 ? 0 : 1;
        genotype = Genotype{allele, allele};
      }
      break;
    case GenotypeWidth::kFourBits:
      if (code > 9) return false;
      genotype = Genotype{static_cast<std::int32_t>((code - 1) / 3), static_cast<std::int32_t>((code - 1) % 3)};
      break;
    default: {
      const auto k = static_cast<std::uint32_t>(alleles);
      if (k == 0 || code > k * k) return false;
      genotype = Genotype{static_cast<std::int32_t>((code - 1) / k), static_cast<std::int32_t>((code - 1) % k)};
    }
  }
  return genotype.a < alleles && genotype.b < alleles;
}

// Whether the cell at marker m of `row` holds a genotype (isTyped, read from the row).
inline bool typedCell(const GenotypeStore& store, const std::uint8_t* row, std::size_t m) {
  switch (store.width[m]) {
    case GenotypeWidth::kTwoBits:
    case GenotypeWidth::kTwoBitsFlipped:
      return narrowCode(row, store.bitAt[m], 3u) != 0;
    case GenotypeWidth::kFourBits:
      return narrowCode(row, store.bitAt[m], 15u) != 0;
    default: {
      const std::size_t bytes = store_detail::alleleBytes(store.width[m]);
      return store_detail::readUnsigned(row + (store.bitAt[m] >> 3), bytes) != store_detail::missingCode(bytes);
    }
  }
}

// Sets bit m % 64 of mask[m / 64] where `individual` is typed at marker m, and
// clears the rest (mask sized to whole words of the markers).
inline void typedMask(const GenotypeStore& store, std::int32_t individual, std::vector<std::uint64_t>& mask) {
  const std::size_t markers = store.width.size();
  mask.assign((markers + 63) / 64, 0);
  const std::uint8_t* row = storeRow(store, individual);
  for (std::size_t m = 0; m < markers; ++m) {
    mask[m / 64] |= static_cast<std::uint64_t>(typedCell(store, row, m)) << (m % 64);
  }
}

}  // namespace ostrel
