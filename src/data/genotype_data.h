#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "data/genotype_store.h"
#include "names/name_table.h"
#include "util/genotype.h"

namespace ostrel {

// Everything read from the genotype data file. Individuals, populations and
// markers are numbered in the order of their first appearance in the file,
// the alleles of each marker likewise within the marker; arrays are indexed
// from 0 by table index - 1.
struct GenotypeData {
  NameTable individualNames;
  NameTable populationNames;
  NameTable markerNames;
  std::vector<NameTable> alleleNames;  // per marker

  std::int32_t nIndividuals = 0;
  std::int32_t nPopulations = 0;
  std::int32_t nMarkers = 0;
  std::int32_t nMarkerAlleles = 0;  // sum of nalleles

  std::vector<std::int32_t> nalleles;  // per marker: distinct alleles
  std::vector<std::int32_t> popOf;     // per individual: 0-based population
  GenotypeStore genotypes;             // nIndividuals x nMarkers, read through the functions below

  // Lines that were not skipped but held fewer than five fields: passed over.
  std::int64_t genotypeLines = 0;  // lines read as genotypes (a later one may overwrite an earlier)
  std::int32_t shortLineCount = 0;
  std::int32_t firstShortLine = 0;  // 1-based line number within the data
};

// The genotype store is read and written only through these (0-based
// individual and marker), so its layout can change without its users.
inline bool isTyped(const GenotypeData& data, std::int32_t individual, std::int32_t marker) {
  Genotype unused;
  return readCell(data.genotypes, individual, marker, unused);
}

// Meaningful only where isTyped.
inline Genotype genotypeAt(const GenotypeData& data, std::int32_t individual, std::int32_t marker) {
  Genotype genotype;
  readCell(data.genotypes, individual, marker, genotype);
  return genotype;
}

// Sizes the store for nIndividuals x nMarkers with each marker's width,
// nothing typed yet.
inline void layOutGenotypes(GenotypeData& data, std::vector<GenotypeWidth> widths) {
  layOutStore(data.genotypes, std::move(widths), data.nIndividuals);
}

// A later genotype for the same cell replaces the earlier one; one wider than
// its marker's width was chosen for widens the marker.
inline void setGenotype(GenotypeData& data, std::int32_t individual, std::int32_t marker, Genotype genotype) {
  storeCell(data.genotypes, individual, marker, genotype);
}

}  // namespace ostrel
