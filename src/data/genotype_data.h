#pragma once
#include <cstdint>
#include <string>
#include <vector>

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
  std::vector<Genotype> genotype;      // nIndividuals x nMarkers, valid where typed
  std::vector<std::int32_t> typed;     // nIndividuals x nMarkers, 1 where a genotype was read

  // Lines that were not skipped but held fewer than five fields: passed over.
  std::int64_t genotypeLines = 0;  // lines read as genotypes (a later one may overwrite an earlier)
  std::int32_t shortLineCount = 0;
  std::int32_t firstShortLine = 0;  // 1-based line number within the data
};

inline std::size_t cell(const GenotypeData& data, std::int32_t individual, std::int32_t marker) {
  return static_cast<std::size_t>(individual) * static_cast<std::size_t>(data.nMarkers) +
         static_cast<std::size_t>(marker);
}

// The genotype store is read and written only through these (0-based
// individual and marker), so its layout can change without its users.
inline bool isTyped(const GenotypeData& data, std::int32_t individual, std::int32_t marker) {
  return data.typed[cell(data, individual, marker)] != 0;
}

// Meaningful only where isTyped.
inline Genotype genotypeAt(const GenotypeData& data, std::int32_t individual, std::int32_t marker) {
  return data.genotype[cell(data, individual, marker)];
}

// Sizes the store for nIndividuals x nMarkers (and the alleles of each
// marker in nalleles), nothing typed yet.
inline void clearGenotypes(GenotypeData& data) {
  const std::size_t cells = static_cast<std::size_t>(data.nIndividuals) * static_cast<std::size_t>(data.nMarkers);
  data.genotype.assign(cells, Genotype{});
  data.typed.assign(cells, 0);
}

// A later genotype for the same cell replaces the earlier one.
inline void setGenotype(GenotypeData& data, std::int32_t individual, std::int32_t marker, Genotype genotype) {
  const std::size_t at = cell(data, individual, marker);
  data.genotype[at] = genotype;
  data.typed[at] = 1;
}

}  // namespace ostrel
