#include "import/genotype_builder.h"

#include <algorithm>
#include <utility>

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
  switch (width) {
    case GenotypeWidth::kTwoBits:
    case GenotypeWidth::kTwoBitsFlipped:
      return 2;
    case GenotypeWidth::kFourBits:
      return 4;
    default:
      return 0;
  }
}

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
  std::size_t k = 0;
  while (k < calls.size() && calls[k].first == convert::kNoCall) ++k;
  if (k == calls.size()) return;  // no call: the marker is not known
  marker(name);
  numberMarker();
  calls_.reserve(calls.size());
  for (; k < calls.size(); ++k) {
    if (calls[k].first != convert::kNoCall) addCall(k, calls[k].first, calls[k].second);
  }
  data_.genotypeLines += static_cast<std::int64_t>(calls_.size());
  endMarker();
}

std::int32_t GenotypeBuilder::individualOf(std::size_t sample) {
  std::int32_t& individual = individualOf_[sample];
  if (individual == 0) {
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
// first. A test holds this path to the one call at a time.
void GenotypeBuilder::plinkMarker(const std::string& name, const unsigned char* bytes,
                                  const std::vector<std::size_t>& columns) {
  const auto codeOf = [&](std::size_t k) {
    const std::size_t column = columns[k];
    return (static_cast<unsigned>(bytes[column >> 2]) >> (2 * (column & 3))) & 3u;
  };
  std::size_t firstCalled = 0;
  while (firstCalled < columns.size() && codeOf(firstCalled) == 1) ++firstCalled;
  if (firstCalled == columns.size()) return;  // no call: the marker is not known
  marker(name);
  // Index 1 (the .bim's first allele) is numbered first when the first call is its homozygote.
  const bool firstAlleleFirst = codeOf(firstCalled) == 0;
  bool seen[2] = {false, false};  // GT indices 0 and 1
  // The store's two-bit code of each .bed code: 0/0 is 1, a heterozygote 2, 1/1 3, by the numbering.
  const unsigned storeCode[4] = {firstAlleleFirst ? 1u : 3u, 0u, 2u, firstAlleleFirst ? 3u : 1u};
  std::vector<std::uint32_t> called;
  called.reserve(columns.size());
  for (std::size_t k = firstCalled; k < columns.size(); ++k) {
    const unsigned code = codeOf(k);
    if (code == 1) continue;
    const std::int32_t individual = individualOf(k);
    called.push_back(static_cast<std::uint32_t>(individual - 1) << 2 | code);
    seen[0] = seen[0] || code != 0;
    seen[1] = seen[1] || code != 3;
  }
  insert(data_.markerNames, markerName_);
  data_.alleleNames.emplace_back();
  data_.nalleles.push_back(0);
  ++data_.nMarkers;
  const std::size_t m = data_.alleleNames.size() - 1;
  const int order[2] = {firstAlleleFirst ? 1 : 0, firstAlleleFirst ? 0 : 1};
  for (const int index : order) {
    if (!seen[index]) continue;
    insert(data_.alleleNames[m], std::to_string(index));
    ++data_.nalleles[m];
    ++data_.nMarkerAlleles;
  }
  data_.genotypeLines += static_cast<std::int64_t>(called.size());
  const auto individuals = static_cast<std::size_t>(data_.nIndividuals);
  std::vector<std::uint8_t> column((individuals * 2 + 7) / 8, 0);
  for (const std::uint32_t entry : called) {
    const std::size_t bit = static_cast<std::size_t>(entry >> 2) * 2;
    column[bit >> 3] = static_cast<std::uint8_t>(column[bit >> 3] | (storeCode[entry & 3u] << (bit & 7)));
  }
  widths_.push_back(firstAlleleFirst ? GenotypeWidth::kTwoBitsFlipped : GenotypeWidth::kTwoBits);
  columns_.push_back(std::move(column));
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
  // Individuals first called later fall beyond this column: they are untyped here.
  const auto individuals = static_cast<std::size_t>(data_.nIndividuals);
  const unsigned bits = narrowBits(width);
  std::vector<std::uint8_t> column;
  if (bits != 0) {
    // The store's own codes (genotype_store.h), packed by hand: this is the reading's inner loop.
    column.assign((individuals * bits + 7) / 8, 0);
    for (const Call& c : calls_) {
      const Genotype g = c.genotype;
      unsigned code = 0;
      if (bits == 4) {
        code = static_cast<unsigned>(1 + 3 * g.a + g.b);
      } else {
        code = g.a != g.b ? 2u : (g.a == 0 ? 1u : 3u);
      }
      const std::size_t bit = static_cast<std::size_t>(c.individual) * bits;
      column[bit >> 3] = static_cast<std::uint8_t>(column[bit >> 3] | (code << (bit & 7)));
    }
  } else {
    GenotypeStore& shape = columnShape(shapes_, width, individuals);
    column = shape.bytes;
    std::swap(shape.bytes, column);
    for (const Call& c : calls_) writeCell(shape, 0, c.individual, c.genotype);
    std::swap(shape.bytes, column);
  }
  widths_.push_back(width);
  columns_.push_back(std::move(column));
  markerNumbered_ = false;
}

GenotypeData GenotypeBuilder::finish() {
  layOutGenotypes(data_, widths_);
  const auto cells = static_cast<std::size_t>(data_.nIndividuals);
  GenotypeStore& store = data_.genotypes;
  // Narrow columns go into the rows a block of markers at a time: the block's
  // columns stay in cache while each row is written once per block.
  constexpr std::size_t kBlock = 64;
  for (std::size_t first = 0; first < columns_.size(); first += kBlock) {
    const std::size_t last = std::min(columns_.size(), first + kBlock);
    for (std::size_t i = 0; i < cells; ++i) {
      std::uint8_t* row = store.bytes.data() + i * store.rowBytes;
      for (std::size_t m = first; m < last; ++m) {
        const unsigned bits = narrowBits(widths_[m]);
        if (bits == 0) continue;
        const std::size_t bit = i * bits;
        const std::vector<std::uint8_t>& column = columns_[m];
        if ((bit >> 3) >= column.size()) continue;  // packed before this individual was known
        const unsigned code = (static_cast<unsigned>(column[bit >> 3]) >> (bit & 7u)) & ((1u << bits) - 1u);
        const std::uint64_t at = store.bitAt[m];
        row[at >> 3] = static_cast<std::uint8_t>(row[at >> 3] | (code << (at & 7)));
      }
    }
    for (std::size_t m = first; m < last; ++m) {
      if (narrowBits(widths_[m]) != 0) continue;
      GenotypeStore& column = columnShape(shapes_, widths_[m], cells);
      std::swap(column.bytes, columns_[m]);
      // A column packed before the last individuals were known ends early: they are missing there.
      for (std::size_t i = 0; i < cells && column.bitAt[i] / 8 < column.bytes.size(); ++i) {
        Genotype g;
        if (readCell(column, 0, static_cast<std::int32_t>(i), g)) {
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
