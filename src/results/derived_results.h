#pragma once
// What the tables and the page add to the report's numbers: Monte-Carlo
// p-values, their q-values, and one summary per individual and class.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "results/run_results.h"

namespace ostrel {

// Per row of the individual table.
struct RowFigures {
  std::int32_t count = 0;  // simulated sample members at or below the observed ratio: alpha x R
  double pValue = 1.0;     // (count + 1) / (R + 1), never 0
  double qValue = 1.0;     // Benjamini-Hochberg over every row of the same class
};

// One individual in one generation class.
struct IndividualSummary {
  std::int32_t generationClass = 0;
  std::int32_t sample = 0;
  std::int32_t individual = 0;
  std::int32_t markersTyped = 0;  // markers the individual has a genotype at
  // Rows (indices into the rows) of the other population with the lowest observed ratio and of
  // the one with the lowest p-value, ties to the first in population order; none without another
  // population.
  std::optional<std::size_t> bestRow;
  std::optional<std::size_t> lowestPRow;
};

struct DerivedResults {
  std::vector<RowFigures> figures;           // parallel to the rows
  std::vector<IndividualSummary> summaries;  // class, sample population, members: the report's order
};

// The derived figures of a run. Returns a message instead when the input does not describe one
// run: rows out of the report's order or missing, a power matrix of other extents, R < 1.
std::optional<std::string> deriveResults(const ResultsInput& input, DerivedResults& derived);

// The stars of a row without the report's leading blanks: "**", "*" or "".
std::string_view starsOf(const IndividualRow& row);

// Markers at which the individual has a genotype.
std::int32_t markersTyped(const GenotypeData& data, std::int32_t individual);

}  // namespace ostrel
