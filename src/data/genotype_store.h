#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "util/genotype.h"

namespace ostrel {

// How one marker's genotypes are held: as few bits as its alleles need. The
// two alleles keep their order (the report's terms and the data listing
// depend on it), so a biallelic marker takes two bits only when all its
// heterozygotes come in one order; otherwise four bits hold any ordered pair
// of up to three alleles.
enum class GenotypeWidth : std::uint8_t {
  kTwoBits,         // 0 missing, 1 = 0/0, 2 = 0/1, 3 = 1/1
  kTwoBitsFlipped,  // as kTwoBits, but 2 = 1/0
  kFourBits,        // 0 missing, else 1 + 3a + b (at most three alleles)
  kOneByte,         // a then b, one byte each; a = 0xff missing (at most 255 alleles)
  kTwoBytes,        // a then b, two bytes each; a = 0xffff missing
  kFourBytes,       // a then b, four bytes each; a = 0xffffffff missing
};

// Individual-major rows: the row of an individual holds every marker's cell
// at that marker's bit offset, so walking an individual's markers reads
// consecutive bytes. Cells of two or four bits never straddle a byte; wider
// cells start on a byte.
struct GenotypeStore {
  std::vector<GenotypeWidth> width;  // per marker
  std::vector<std::uint64_t> bitAt;  // per marker: offset of its cell within a row
  std::size_t rowBytes = 0;
  std::vector<std::uint8_t> bytes;  // individuals x rowBytes
};

// The narrowest width that holds `alleles` alleles; `hetOrders` tells which
// heterozygote orders occur (bit 0: 0/1, bit 1: 1/0).
GenotypeWidth widthFor(std::int32_t alleles, unsigned hetOrders);

// Bits of one cell of this width: 2 or 4 for the narrow widths (packed within a byte), two
// alleles' bytes for the wide ones.
std::uint64_t cellBits(GenotypeWidth width);

// Lays out rows for these widths and sizes the store for `individuals` rows,
// nothing typed.
void layOutStore(GenotypeStore& store, std::vector<GenotypeWidth> widths, std::int32_t individuals);

// The bytes layOutStore will take for these widths and `individuals` rows, found before anything
// is allocated (a run refuses data that would not fit in memory).
std::uint64_t storeBytesFor(const std::vector<GenotypeWidth>& widths, std::int32_t individuals);

// Bytes held per genotype cell (the store's size over individuals x markers).
double bytesPerGenotype(const GenotypeStore& store, std::int32_t individuals);

namespace store_detail {

inline std::uint32_t readUnsigned(const std::uint8_t* at, std::size_t bytes) {
  std::uint32_t value = 0;
  if (bytes == 1) return *at;
  if (bytes == 2) {
    std::uint16_t v16 = 0;
    std::memcpy(&v16, at, 2);
    return v16;
  }
  std::memcpy(&value, at, 4);
  return value;
}

inline void writeUnsigned(std::uint8_t* at, std::size_t bytes, std::uint32_t value) {
  if (bytes == 1) {
    *at = static_cast<std::uint8_t>(value);
  } else if (bytes == 2) {
    const auto v16 = static_cast<std::uint16_t>(value);
    std::memcpy(at, &v16, 2);
  } else {
    std::memcpy(at, &value, 4);
  }
}

inline std::size_t alleleBytes(GenotypeWidth width) {
  return width == GenotypeWidth::kOneByte ? 1 : width == GenotypeWidth::kTwoBytes ? 2 : 4;
}

inline std::uint32_t missingCode(std::size_t bytes) { return bytes == 4 ? 0xffffffffu : (1u << (8 * bytes)) - 1u; }

}  // namespace store_detail

// Reads one cell: false where no genotype is held.
inline bool readCell(const GenotypeStore& store, std::int32_t individual, std::int32_t marker, Genotype& genotype) {
  const auto m = static_cast<std::size_t>(marker);
  const std::uint64_t bit = store.bitAt[m];
  const std::uint8_t* at =
      store.bytes.data() + static_cast<std::size_t>(individual) * store.rowBytes + static_cast<std::size_t>(bit >> 3);
  const GenotypeWidth width = store.width[m];
  switch (width) {
    case GenotypeWidth::kTwoBits:
    case GenotypeWidth::kTwoBitsFlipped: {
      const unsigned code = (*at >> (bit & 7u)) & 3u;
      if (code == 0) return false;
      if (code == 2) {
        const bool flipped = width == GenotypeWidth::kTwoBitsFlipped;
        genotype = flipped ? Genotype{1, 0} : Genotype{0, 1};
      } else {
        const std::int32_t allele = code == 1 ? 0 : 1;
        genotype = Genotype{allele, allele};
      }
      return true;
    }
    case GenotypeWidth::kFourBits: {
      const unsigned code = (*at >> (bit & 7u)) & 15u;
      if (code == 0) return false;
      genotype = Genotype{static_cast<std::int32_t>((code - 1) / 3), static_cast<std::int32_t>((code - 1) % 3)};
      return true;
    }
    default: {
      const std::size_t bytes = store_detail::alleleBytes(width);
      const std::uint32_t a = store_detail::readUnsigned(at, bytes);
      if (a == store_detail::missingCode(bytes)) return false;
      genotype = Genotype{static_cast<std::int32_t>(a),
                          static_cast<std::int32_t>(store_detail::readUnsigned(at + bytes, bytes))};
      return true;
    }
  }
}

// Writes one cell; false (and nothing written) when the genotype does not fit
// the marker's width.
bool writeCell(GenotypeStore& store, std::int32_t individual, std::int32_t marker, Genotype genotype);

// As writeCell, but a genotype too wide for its marker widens the marker
// (laying the store out again); false only for negative alleles.
bool storeCell(GenotypeStore& store, std::int32_t individual, std::int32_t marker, Genotype genotype);

}  // namespace ostrel
