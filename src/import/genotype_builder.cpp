#include "import/genotype_builder.h"

#include <algorithm>
#include <array>
#include <utility>

#include "convert/convert_error.h"
#include "convert/plink_codes.h"

namespace ostrel {

namespace {

// A column is a store of one row whose cells are the individuals, all in one
// width: the shape of a width is made once for a number of individuals and
// lent each column's bytes in turn.
GenotypeStore& columnShape(std::vector<GenotypeStore>& shapes, GenotypeWidth width, std::size_t individuals) {
  const auto k = static_cast<std::size_t>(width);
  if (shapes.size() <= k) shapes.resize(k + 1);
  GenotypeStore& shape = shapes[k];
  if (shape.width.size() != individuals) layOutStore(shape, std::vector<GenotypeWidth>(individuals, width), 1);
  return shape;
}

// Bits of a narrow width's cell; 0 for the wide ones.
unsigned narrowBits(GenotypeWidth width) {
  const std::uint64_t bits = cellBits(width);
  return bits <= 4 ? static_cast<unsigned>(bits) : 0;
}

// The store's byte for a .bed byte of four kept samples, by the allele numbered first: 00 (the
// .bim's first allele twice) is 1 = 0/0 when its second allele (GT index 0) is numbered first,
// 3 = 1/1 when its first is; 01 (missing) is 0; 10 (a heterozygote) is 2.
constexpr std::array<std::uint8_t, 256> storeBytes(bool firstAlleleFirst) {
  const unsigned code[4] = {firstAlleleFirst ? 1u : 3u, 0u, 2u, firstAlleleFirst ? 3u : 1u};
  std::array<std::uint8_t, 256> table{};
  for (unsigned byte = 0; byte < 256; ++byte) {
    unsigned mapped = 0;
    for (unsigned k = 0; k < 4; ++k) mapped |= code[(byte >> (2 * k)) & 3u] << (2 * k);
    table[byte] = static_cast<std::uint8_t>(mapped);
  }
  return table;
}
constexpr std::array<std::uint8_t, 256> kStoreByte = storeBytes(false);
constexpr std::array<std::uint8_t, 256> kStoreByteFirstAlleleFirst = storeBytes(true);

}  // namespace

void GenotypeBuilder::samples(const std::vector<std::string>& names, const std::vector<std::string>& populations,
                              const std::vector<std::size_t>& populationOf) {
  names_ = names;
  populations_ = populations;
  populationOf_ = populationOf;
  individualOf_.assign(names.size(), 0);
  populationNumber_.assign(populations.size(), 0);
}

void GenotypeBuilder::marker(const std::string& name) {
  markerName_ = name;
  markerNumbered_ = false;
  alleleOf_.clear();
  calls_.clear();
  hetOrders_ = 0;
}

void GenotypeBuilder::numberMarker() {
  insert(data_.markerNames, markerName_);
  data_.alleleNames.emplace_back();
  data_.nalleles.push_back(0);
  ++data_.nMarkers;
  markerNumbered_ = true;
}

void GenotypeBuilder::call(std::size_t sample, int first, int second) {
  if (!markerNumbered_) numberMarker();
  addCall(sample, first, second);
  ++data_.genotypeLines;
}

void GenotypeBuilder::markerCalls(const std::string& name, const std::vector<convert::AllelePair>& calls) {
  std::size_t firstCalled = 0;
  while (firstCalled < calls.size() && calls[firstCalled].first == convert::kNoCall) ++firstCalled;
  if (firstCalled == calls.size()) return;  // no call: the marker is not known
  marker(name);
  numberMarker();
  if (samplesNumbered_ < calls.size()) {
    for (std::size_t k = firstCalled; k < calls.size(); ++k) {
      if (calls[k].first != convert::kNoCall && individualOf_[k] == 0) individualOf(k);
    }
  }
  // Which of GT indices 0 and 1 occur, and heterozygotes of which order; any index beyond 1
  // takes the general way.
  unsigned present = 0;
  unsigned hetOrders = 0;
  std::size_t called = 0;
  for (std::size_t k = firstCalled; k < calls.size(); ++k) {
    const convert::AllelePair c = calls[k];
    if (c.first == convert::kNoCall) continue;
    if ((c.first | c.second) > 1) {
      present = 4;
      break;
    }
    present |= (1u << c.first) | (1u << c.second);
    hetOrders |= static_cast<unsigned>(c.first < c.second) | static_cast<unsigned>(c.first > c.second) << 1;
    ++called;
  }
  if (present > 3) {
    calls_.reserve(calls.size());
    for (std::size_t k = firstCalled; k < calls.size(); ++k) {
      if (calls[k].first != convert::kNoCall) addCall(k, calls[k].first, calls[k].second);
    }
    data_.genotypeLines += static_cast<std::int64_t>(calls_.size());
    endMarker();
    return;
  }
  // Numbered in the order of first appearance, as call() would: the first call's first index,
  // then the other.
  const int firstIndex = calls[firstCalled].first;
  alleleNumber(firstIndex);
  if ((present & (1u << (1 - firstIndex))) != 0) alleleNumber(1 - firstIndex);
  const bool swapped = firstIndex == 1;  // GT index 1 is allele number 0
  if (swapped) hetOrders = (hetOrders & 1u) << 1 | (hetOrders & 2u) >> 1;
  const GenotypeWidth width = widthFor(data_.nalleles.back(), hetOrders);
  const unsigned bits = narrowBits(width);
  // The store's code of each GT pair (index first * 2 + second), by the numbering.
  unsigned code[4];
  for (int first = 0; first < 2; ++first) {
    for (int second = 0; second < 2; ++second) {
      const int a = swapped ? 1 - first : first;
      const int b = swapped ? 1 - second : second;
      code[first * 2 + second] = bits == 4 ? static_cast<unsigned>(1 + 3 * a + b) : (a != b ? 2u : (a == 0 ? 1u : 3u));
    }
  }
  std::vector<std::uint8_t> column((calls.size() * bits + 7) / 8, 0);
  for (std::size_t k = firstCalled; k < calls.size(); ++k) {
    const convert::AllelePair c = calls[k];
    if (c.first == convert::kNoCall) continue;
    const std::size_t bit = k * bits;
    column[bit >> 3] = static_cast<std::uint8_t>(column[bit >> 3] | (code[c.first * 2 + c.second] << (bit & 7)));
  }
  data_.genotypeLines += static_cast<std::int64_t>(called);
  keepColumn(width, std::move(column));
  markerNumbered_ = false;
}

std::int32_t GenotypeBuilder::individualOf(std::size_t sample) {
  std::int32_t& individual = individualOf_[sample];
  if (individual == 0) {
    ++samplesNumbered_;
    individual = insert(data_.individualNames, names_[sample]);
    data_.nIndividuals = std::max(data_.nIndividuals, individual);
    std::int32_t& population = populationNumber_[populationOf_[sample]];
    if (population == 0) {
      population = insert(data_.populationNames, populations_[populationOf_[sample]]);
      data_.nPopulations = std::max(data_.nPopulations, population);
    }
    data_.popOf.push_back(population - 1);
  }
  return individual;
}

// The calls of call() for each code, packed at once: a .bed's heterozygotes are all 0/1, so
// the marker always fits two bits, the order of its heterozygotes set by which allele comes
// first. Where the kept samples are the .bed's own, in its order, its bytes map onto the
// store's a byte at a time. A test holds this path to the one call at a time.
void GenotypeBuilder::plinkMarker(const std::string& name, const unsigned char* bytes,
                                  const std::vector<std::size_t>& columns) {
  const std::size_t kept = columns.size();
  bool identity = true;
  for (std::size_t k = 0; k < kept && identity; ++k) identity = columns[k] == k;
  const auto codeOf = [&](std::size_t k) { return convert::plinkCode(bytes, columns[k]); };
  std::size_t firstCalled = 0;
  if (identity) {
    while (firstCalled + 4 <= kept && bytes[firstCalled >> 2] == 0x55) firstCalled += 4;
  }
  while (firstCalled < kept && codeOf(firstCalled) == convert::kPlinkMissing) ++firstCalled;
  if (firstCalled == kept) return;  // no call: the marker is not known
  marker(name);
  numberMarker();
  if (samplesNumbered_ < kept) {
    for (std::size_t k = firstCalled; k < kept; ++k) {
      if (codeOf(k) != convert::kPlinkMissing && individualOf_[k] == 0) individualOf(k);
    }
  }
  // Index 1 (the .bim's first allele) is numbered first when the first call is its homozygote.
  const bool firstAlleleFirst = codeOf(firstCalled) == 0;
  const std::array<std::uint8_t, 256>& storeByte = firstAlleleFirst ? kStoreByteFirstAlleleFirst : kStoreByte;
  std::vector<std::uint8_t> column((kept * 2 + 7) / 8, 0);
  unsigned present = 0;  // bit c: code c occurs
  std::size_t called = 0;
  std::size_t k = 0;
  if (identity) {
    for (; k + 4 <= kept; k += 4) {
      const unsigned char byte = bytes[k >> 2];
      column[k >> 2] = storeByte[byte];
      present |= convert::kPlinkCodesPresent[byte];
      called += convert::kPlinkCalled[byte];
    }
  }
  for (; k < kept; ++k) {
    const unsigned code = codeOf(k);
    if (code == convert::kPlinkMissing) continue;
    present |= 1u << code;
    ++called;
    const std::size_t bit = k * 2;
    column[bit >> 3] = static_cast<std::uint8_t>(column[bit >> 3] | ((storeByte[code] & 3u) << (bit & 7)));
  }
  // GT index 0 (the .bim's second allele) occurs in codes 10 and 11, index 1 in 00 and 10.
  const bool seen[2] = {(present & 0b1100u) != 0, (present & 0b0101u) != 0};
  const int order[2] = {firstAlleleFirst ? 1 : 0, firstAlleleFirst ? 0 : 1};
  for (const int index : order) {
    if (seen[index]) alleleNumber(index);
  }
  data_.genotypeLines += static_cast<std::int64_t>(called);
  // Heterozygotes are numbered 1/0 where the first allele comes first; without any, the width is
  // the plain one, as for calls one by one.
  const bool flipped = firstAlleleFirst && (present & 0b0100u) != 0;
  keepColumn(flipped ? GenotypeWidth::kTwoBitsFlipped : GenotypeWidth::kTwoBits, std::move(column));
  markerNumbered_ = false;
}

std::int32_t GenotypeBuilder::newAllele(int index) {
  const auto k = static_cast<std::size_t>(index);
  if (alleleOf_.size() <= k) alleleOf_.resize(k + 1, -1);
  const std::size_t m = data_.alleleNames.size() - 1;
  alleleOf_[k] = insert(data_.alleleNames[m], std::to_string(index)) - 1;
  ++data_.nalleles[m];
  ++data_.nMarkerAlleles;
  return alleleOf_[k];
}

void GenotypeBuilder::endMarker() {
  if (!markerNumbered_) return;
  const GenotypeWidth width = widthFor(data_.nalleles.back(), hetOrders_);
  const std::size_t kept = names_.size();
  const unsigned bits = narrowBits(width);
  std::vector<std::uint8_t> column;
  if (bits != 0) {
    // The store's own codes (genotype_store.h), packed by hand: this is the reading's inner loop.
    column.assign((kept * bits + 7) / 8, 0);
    for (const Call& c : calls_) {
      const Genotype g = c.genotype;
      unsigned code = 0;
      if (bits == 4) {
        code = static_cast<unsigned>(1 + 3 * g.a + g.b);
      } else {
        code = g.a != g.b ? 2u : (g.a == 0 ? 1u : 3u);
      }
      const std::size_t bit = static_cast<std::size_t>(c.sample) * bits;
      column[bit >> 3] = static_cast<std::uint8_t>(column[bit >> 3] | (code << (bit & 7)));
    }
  } else {
    GenotypeStore& shape = columnShape(shapes_, width, kept);
    column = shape.bytes;
    std::swap(shape.bytes, column);
    for (const Call& c : calls_) writeCell(shape, 0, c.sample, c.genotype);
    std::swap(shape.bytes, column);
  }
  keepColumn(width, std::move(column));
  markerNumbered_ = false;
}

void GenotypeBuilder::expectMarkers(std::size_t markers) {
  if (!sizeCheck_) return;
  // Every marker a SNP of two alleles, in two bits: the least the set can take.
  GenotypeData counted;
  counted.nIndividuals = static_cast<std::int32_t>(names_.size());
  counted.nPopulations = static_cast<std::int32_t>(populations_.size());
  counted.nMarkers = static_cast<std::int32_t>(markers);
  counted.nMarkerAlleles = static_cast<std::int32_t>(2 * markers);
  counted.nalleles.assign(markers, 2);
  const std::uint64_t rows =
      storeBytesFor(std::vector<GenotypeWidth>(markers, GenotypeWidth::kTwoBits), counted.nIndividuals);
  const std::uint64_t columns = static_cast<std::uint64_t>(markers) * ((names_.size() * 2 + 7) / 8);
  checkSize(counted, rows + columns);
}

void GenotypeBuilder::keepColumn(GenotypeWidth width, std::vector<std::uint8_t> column) {
  columnBytes_ += column.size();
  widths_.push_back(width);
  columns_.push_back(std::move(column));
  constexpr std::size_t kCheckEvery = 4096;  // markers
  if (sizeCheck_ && widths_.size() % kCheckEvery == 0) {
    checkSize(data_, columnBytes_ + storeBytesFor(widths_, data_.nIndividuals));
  }
}

void GenotypeBuilder::checkSize(const GenotypeData& counted, std::uint64_t genotypeBytes) const {
  if (!sizeCheck_) return;
  if (std::optional<Error> tooLarge = sizeCheck_(counted, genotypeBytes)) throw convert::ConvertError(*tooLarge);
}

GenotypeData GenotypeBuilder::finish() {
  checkSize(data_, columnBytes_ + storeBytesFor(widths_, data_.nIndividuals));
  layOutGenotypes(data_, widths_);
  const auto cells = static_cast<std::size_t>(data_.nIndividuals);
  // Columns are in the kept samples' order, rows in the individuals'.
  std::vector<std::size_t> sampleOf(cells, 0);
  for (std::size_t k = 0; k < individualOf_.size(); ++k) {
    if (individualOf_[k] != 0) sampleOf[static_cast<std::size_t>(individualOf_[k] - 1)] = k;
  }
  GenotypeStore& store = data_.genotypes;
  // Narrow columns go into the rows a block of markers at a time: the block's
  // columns stay in cache while each row is written once per block.
  constexpr std::size_t kBlock = 64;
  for (std::size_t first = 0; first < columns_.size(); first += kBlock) {
    const std::size_t last = std::min(columns_.size(), first + kBlock);
    // Four two-bit markers that fill a byte of the row, as SNPs mostly do, are written at once.
    std::vector<std::uint8_t> wholeByte(last - first, 0);
    for (std::size_t m = first; m + 4 <= last; m += 4) {
      bool fills = store.bitAt[m] % 8 == 0;
      for (std::size_t j = 0; j < 4 && fills; ++j) {
        fills = narrowBits(widths_[m + j]) == 2 && store.bitAt[m + j] == store.bitAt[m] + 2 * j;
      }
      wholeByte[m - first] = fills ? 1 : 0;
    }
    for (std::size_t i = 0; i < cells; ++i) {
      std::uint8_t* row = store.bytes.data() + i * store.rowBytes;
      const std::size_t sample = sampleOf[i];
      const std::size_t byteOfSample = sample >> 2;
      const unsigned shiftOfSample = 2 * (sample & 3u);
      for (std::size_t m = first; m < last; ++m) {
        if (wholeByte[m - first] != 0) {
          unsigned byte = 0;
          for (unsigned j = 0; j < 4; ++j) {
            byte |= ((static_cast<unsigned>(columns_[m + j][byteOfSample]) >> shiftOfSample) & 3u) << (2 * j);
          }
          row[store.bitAt[m] >> 3] = static_cast<std::uint8_t>(byte);
          m += 3;
          continue;
        }
        const unsigned bits = narrowBits(widths_[m]);
        if (bits == 0) continue;
        const std::size_t bit = sample * bits;
        const unsigned code = (static_cast<unsigned>(columns_[m][bit >> 3]) >> (bit & 7u)) & ((1u << bits) - 1u);
        const std::uint64_t at = store.bitAt[m];
        row[at >> 3] = static_cast<std::uint8_t>(row[at >> 3] | (code << (at & 7)));
      }
    }
    for (std::size_t m = first; m < last; ++m) {
      if (narrowBits(widths_[m]) != 0) continue;
      GenotypeStore& column = columnShape(shapes_, widths_[m], names_.size());
      std::swap(column.bytes, columns_[m]);
      for (std::size_t i = 0; i < cells; ++i) {
        Genotype g;
        if (readCell(column, 0, static_cast<std::int32_t>(sampleOf[i]), g)) {
          writeCell(store, static_cast<std::int32_t>(i), static_cast<std::int32_t>(m), g);
        }
      }
      std::swap(column.bytes, columns_[m]);
    }
    for (std::size_t m = first; m < last; ++m) std::vector<std::uint8_t>().swap(columns_[m]);
  }
  return std::move(data_);
}

}  // namespace ostrel
