/*
 * Packs one row of genotype cells per individual, with the same layout in each row, so a cell is
 * found from the row size and its marker's bit offset. Widths come from widthFor, layOutStore
 * turns them into offsets and fills the rows as untyped, and only then can cells be written.
 * writeCell refuses a genotype that its marker's width cannot hold; storeCell answers that by
 * rebuilding the store with a wider marker and writing again.
 */
#include "data/genotype_store.h"

#include <algorithm>
#include <utility>

namespace ostrel {

// Wide cells hold two alleles of whole bytes each, so one-byte alleles take 16 bits.
std::uint64_t cellBits(GenotypeWidth width) {
  switch (width) {
    case GenotypeWidth::kTwoBits:
    case GenotypeWidth::kTwoBitsFlipped:
      return 2;
    case GenotypeWidth::kFourBits:
      return 4;
    default:
      return 16 * store_detail::alleleBytes(width);
  }
}

namespace {

std::uint64_t roundUp(std::uint64_t value, std::uint64_t step) { return (value + step - 1) / step * step; }

}  // namespace

// Bit 1 of hetOrders means 0/1 occurs, bit 2 means 1/0. A two-bit cell has a single heterozygote
// code, so the width itself records the order; two alleles seen in both orders (3) need four bits.
// The limit of 0xff alleles leaves indexes 0 to 254, keeping 0xff free for untyped.
GenotypeWidth widthFor(std::int32_t alleles, unsigned hetOrders) {
  if (alleles <= 2 && hetOrders != 3u)
    return hetOrders == 2u ? GenotypeWidth::kTwoBitsFlipped : GenotypeWidth::kTwoBits;
  if (alleles <= 3) return GenotypeWidth::kFourBits;
  if (alleles <= 0xff) return GenotypeWidth::kOneByte;
  if (alleles <= 0xffff) return GenotypeWidth::kTwoBytes;
  return GenotypeWidth::kFourBytes;
}

void layOutStore(GenotypeStore& store, std::vector<GenotypeWidth> widths, std::int32_t individuals) {
  store.width = std::move(widths);
  store.bitAt.assign(store.width.size(), 0);
  std::uint64_t bits = 0;
  for (std::size_t m = 0; m < store.width.size(); ++m) {
    const std::uint64_t size = cellBits(store.width[m]);
    // Aligning to the cell size, at most a byte, keeps narrow cells from straddling bytes and
    // starts wide ones on a byte. Widths of 2, 4 and 16 bits land at bits 0, 4 and 8, giving a
    // 3-byte row.
    bits = roundUp(bits, std::min<std::uint64_t>(size, 8));
    store.bitAt[m] = bits;
    bits += size;
  }
  store.rowBytes = static_cast<std::size_t>(roundUp(bits, 8) / 8);
  // An empty row: narrow cells 0, wide cells' first allele all ones.
  std::vector<std::uint8_t> empty(store.rowBytes, 0);
  for (std::size_t m = 0; m < store.width.size(); ++m) {
    if (cellBits(store.width[m]) <= 4) continue;
    const std::size_t bytes = store_detail::alleleBytes(store.width[m]);
    std::fill_n(empty.begin() + static_cast<std::ptrdiff_t>(store.bitAt[m] >> 3), bytes, std::uint8_t{0xff});
  }
  const auto rows = static_cast<std::size_t>(std::max(individuals, 0));
  store.bytes.resize(rows * store.rowBytes);
  for (std::size_t i = 0; i < rows; ++i) {
    std::copy(empty.begin(), empty.end(), store.bytes.begin() + static_cast<std::ptrdiff_t>(i * store.rowBytes));
  }
}

// Must round exactly as layOutStore does, because the loader checks this size before allocating.
// Three two-bit markers fill 6 bits, hence 1 byte per row and 10 bytes for 10 individuals.
std::uint64_t storeBytesFor(const std::vector<GenotypeWidth>& widths, std::int32_t individuals) {
  std::uint64_t bits = 0;
  for (const GenotypeWidth width : widths) {
    const std::uint64_t size = cellBits(width);
    bits = roundUp(bits, std::min<std::uint64_t>(size, 8)) + size;
  }
  return roundUp(bits, 8) / 8 * static_cast<std::uint64_t>(std::max(individuals, 0));
}

double bytesPerGenotype(const GenotypeStore& store, std::int32_t individuals) {
  const double cells = static_cast<double>(individuals) * static_cast<double>(store.width.size());
  return cells == 0 ? 0.0 : static_cast<double>(store.bytes.size()) / cells;
}

bool writeCell(GenotypeStore& store, std::int32_t individual, std::int32_t marker, Genotype genotype) {
  const auto m = static_cast<std::size_t>(marker);
  const std::uint64_t bit = store.bitAt[m];
  std::uint8_t* at =
      store.bytes.data() + static_cast<std::size_t>(individual) * store.rowBytes + static_cast<std::size_t>(bit >> 3);
  const GenotypeWidth width = store.width[m];
  if (genotype.a < 0 || genotype.b < 0) return false;
  const auto shift = static_cast<unsigned>(bit & 7u);
  switch (width) {
    case GenotypeWidth::kTwoBits:
    case GenotypeWidth::kTwoBitsFlipped: {
      unsigned code = 0;
      if (genotype.a > 1 || genotype.b > 1) return false;
      if (genotype.a == genotype.b) {
        code = genotype.a == 0 ? 1u : 3u;
      } else {
        const bool flipped = genotype.a == 1;
        // A heterozygote in the other order is refused, since it would read back with its alleles
        // swapped.
        if (flipped != (width == GenotypeWidth::kTwoBitsFlipped)) return false;
        code = 2u;
      }
      *at = static_cast<std::uint8_t>((*at & ~(3u << shift)) | (code << shift));
      return true;
    }
    case GenotypeWidth::kFourBits: {
      if (genotype.a > 2 || genotype.b > 2) return false;
      // Codes run from 1 to 9, leaving 0 for untyped: 2/1 becomes 1 + 6 + 1 = 8.
      const auto code = static_cast<unsigned>(1 + 3 * genotype.a + genotype.b);
      *at = static_cast<std::uint8_t>((*at & ~(15u << shift)) | (code << shift));
      return true;
    }
    default: {
      const std::size_t bytes = store_detail::alleleBytes(width);
      const std::uint32_t missing = store_detail::missingCode(bytes);
      const auto a = static_cast<std::uint32_t>(genotype.a);
      const auto b = static_cast<std::uint32_t>(genotype.b);
      // An allele equal to the missing code would make the cell read as untyped.
      if (a >= missing || b >= missing) return false;
      store_detail::writeUnsigned(at, bytes, a);
      store_detail::writeUnsigned(at + bytes, bytes, b);
      return true;
    }
  }
}

bool storeCell(GenotypeStore& store, std::int32_t individual, std::int32_t marker, Genotype genotype) {
  if (writeCell(store, individual, marker, genotype)) return true;
  if (genotype.a < 0 || genotype.b < 0) return false;
  const auto m = static_cast<std::size_t>(marker);
  // Passing 3u rules out two-bit widths; std::max relies on the enumerators being declared from
  // narrow to wide.
  const GenotypeWidth wider = std::max(store.width[m], widthFor(std::max(genotype.a, genotype.b) + 1, 3u));
  if (wider == store.width[m]) return false;
  // Rare: a pair the width was not chosen for; the whole store is laid out again.
  const auto individuals = static_cast<std::int32_t>(store.rowBytes == 0 ? 0 : store.bytes.size() / store.rowBytes);
  // Both stores exist until the move, after which row pointers and bit offsets taken earlier are
  // stale.
  GenotypeStore widened;
  std::vector<GenotypeWidth> widths = store.width;
  widths[m] = wider;
  layOutStore(widened, std::move(widths), individuals);
  const auto markers = static_cast<std::int32_t>(store.width.size());
  for (std::int32_t i = 0; i < individuals; ++i) {
    for (std::int32_t k = 0; k < markers; ++k) {
      Genotype held;
      if (readCell(store, i, k, held)) writeCell(widened, i, k, held);
    }
  }
  store = std::move(widened);
  return writeCell(store, individual, marker, genotype);
}

}  // namespace ostrel
