#pragma once
// The observed ratios of every member of a sample against a source at every
// class at once, bit for bit individualObservedRatio (ratio_laws.h), for data of
// many markers: the markers are taken a stretch at a time, each stretch with a
// table of its terms by cell code (data/cell_codes.h) per class, and every
// member's sums go on over the stretch in marker order, one sum per class side by
// side. A marker the member lacks, or without data in both populations, adds 0,
// which leaves a sum as it was.
//
// Each term is two long double logarithms; the first population's (the pure
// probability of either population, the divisor of the pure ratio too) is found
// once per stretch and population (PureLogs) and serves every source and class.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "data/genotype_data.h"
#include "data/population_counts.h"

namespace ostrel {

// How every marker's codes lie in the tables, and the stretches of markers
// whose tables are made together.
struct ObservedLayout {
  std::int32_t classes = 0;
  std::vector<std::uint32_t> codes;         // per marker: codeCount; 0 reads its cells as genotypes
  std::vector<std::uint32_t> tableAt;       // per marker: where its codes start in its stretch's table
  std::vector<std::int32_t> stretchStart;   // the first marker of each stretch, then nMarkers
  std::vector<std::uint32_t> stretchCodes;  // per stretch: its table's size
};

// Stretches of at most about `stretchCodes` codes (and at least one marker).
ObservedLayout observedLayout(const GenotypeData& data, std::int32_t classes, std::uint32_t stretchCodes = 16384);

// The long double logarithm of each population's pure probability of every code
// of the markers of one stretch whose codes are all found at once (two- and
// four-bit cells; with `wideCells` every marker with codes), [population][code];
// a code without a genotype, or a marker the population has no data at, holds 0.
struct PureLogs {
  std::size_t codes = 0;  // per population
  std::vector<long double> logs;
};

// Fills the logs of `population` for stretch `stretch` (logs sized already).
void fillPureLogs(const GenotypeData& data, const PopulationCounts& counts, const ObservedLayout& layout,
                  std::size_t stretch, std::int32_t population, PureLogs& logs, bool wideCells = false);

// Room one thread reuses from stretch to stretch.
struct ObservedScratch {
  std::vector<double> terms;        // [code][class]
  std::vector<std::uint8_t> known;  // [code], for markers of wide cells, whose terms are found as met
};

// Adds the terms of stretch `stretch` to sums[member * classes + class], the
// sums so far of the members of `sample` (in popMembers order) against `source`
// (which start at 0), with the pure logs of the stretch.
void addObservedStretch(const GenotypeData& data, const PopulationCounts& counts, const ObservedLayout& layout,
                        std::size_t stretch, const PureLogs& logs, std::int32_t sample, std::int32_t source,
                        std::span<double> sums, ObservedScratch& scratch);

}  // namespace ostrel
