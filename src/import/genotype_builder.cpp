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
}

void GenotypeBuilder::call(std::size_t sample, int first, int second) {
  if (!markerNumbered_) {
    insert(data_.markerNames, markerName_);
    data_.alleleNames.emplace_back();
    data_.nalleles.push_back(0);
    ++data_.nMarkers;
    markerNumbered_ = true;
  }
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
  const auto allele = [&](int index) {
    if (alleleOf_.size() <= static_cast<std::size_t>(index)) alleleOf_.resize(static_cast<std::size_t>(index) + 1, -1);
    std::int32_t& local = alleleOf_[static_cast<std::size_t>(index)];
    if (local < 0) {
      const std::size_t m = data_.alleleNames.size() - 1;
      local = insert(data_.alleleNames[m], std::to_string(index)) - 1;
      ++data_.nalleles[m];
      ++data_.nMarkerAlleles;
    }
    return local;
  };
  const std::int32_t a = allele(first);
  const std::int32_t b = allele(second);
  calls_.push_back(Call{individual - 1, Genotype{a, b}});
  ++data_.genotypeLines;
}

void GenotypeBuilder::endMarker() {
  if (!markerNumbered_) return;
  unsigned hetOrders = 0;
  for (const Call& c : calls_) {
    if (c.genotype.a != c.genotype.b && c.genotype.a <= 1 && c.genotype.b <= 1) {
      hetOrders |= c.genotype.a < c.genotype.b ? 1u : 2u;
    }
  }
  const GenotypeWidth width = widthFor(data_.nalleles.back(), hetOrders);
  // Individuals first called later fall beyond this column: they are untyped here.
  GenotypeStore& column = columnShape(shapes_, width, static_cast<std::size_t>(data_.nIndividuals));
  std::vector<std::uint8_t> empty = column.bytes;
  std::swap(column.bytes, empty);
  for (const Call& c : calls_) writeCell(column, 0, c.individual, c.genotype);
  widths_.push_back(width);
  columns_.push_back(column.bytes);
  std::swap(column.bytes, empty);
  markerNumbered_ = false;
}

GenotypeData GenotypeBuilder::finish() {
  layOutGenotypes(data_, widths_);
  const auto cells = static_cast<std::size_t>(data_.nIndividuals);
  for (std::size_t m = 0; m < columns_.size(); ++m) {
    GenotypeStore& column = columnShape(shapes_, widths_[m], cells);
    std::swap(column.bytes, columns_[m]);
    // A column packed before the last individuals were known ends early: they are missing there.
    for (std::size_t i = 0; i < cells && column.bitAt[i] / 8 < column.bytes.size(); ++i) {
      Genotype g;
      if (readCell(column, 0, static_cast<std::int32_t>(i), g)) {
        writeCell(data_.genotypes, static_cast<std::int32_t>(i), static_cast<std::int32_t>(m), g);
      }
    }
    std::swap(column.bytes, columns_[m]);
    std::vector<std::uint8_t>().swap(columns_[m]);
  }
  return std::move(data_);
}

}  // namespace ostrel
