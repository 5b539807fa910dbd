#pragma once
// What the tables and the page add to the report's numbers: Monte-Carlo
// p-values, their q-values, and one summary per individual and class.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/analytic_figures.h"
#include "results/calibration_row.h"
#include "results/population_summary.h"
#include "results/run_results.h"

namespace ostrel {

// A population gives shaky allele frequencies when fewer than this many of its members are
// typed at most of the markers it has data at; tests that involve one are marked.
inline constexpr std::int32_t kFewTypedMembers = 5;

// Per row of the individual table. Without a simulation (RunInfo::simulated false) the
// p- and q-values are NaN.
struct RowFigures {
  std::int64_t count = 0;  // simulated sample members at or below the observed ratio: alpha x R
  double pValue = 1.0;     // (count + 1) / (R + 1), never 0
  double qValue = 1.0;     // Benjamini-Hochberg over every row of the same class
  bool fewTyped = false;   // the sample or the source is a small population (see smallPopulations)
};

// Which way an atypical individual points: its own genotypes are likelier in the source than
// in its sample (ratio < 0), or merely unusual for the sample while the sample still fits
// better than the source (ratio >= 0).
enum class Direction { kCloserToSource, kAtypicalOfSampleOnly };

// One individual in one generation class.
struct IndividualSummary {
  std::int32_t generationClass = 0;
  std::int32_t sample = 0;
  std::int32_t individual = 0;
  std::int32_t markersTyped = 0;  // markers the individual has a genotype at
  // The individual's strongest test (an index into the rows), the one the tables, the list and
  // the plot all show: the lowest p-value; among equal p-values the lowest observed ratio; then
  // the first in population order. None without another population.
  std::optional<std::size_t> strongestRow;
  // The individual's call (see callIndividuals): its q_individual is below the run's
  // false-discovery rate, the analytic one when the run has analytic figures.
  bool flagged = false;
  // Simes' combination of the individual's tests of the class and its Benjamini-Hochberg
  // q-value over the individuals of the class; Monte-Carlo and analytic, NaN where absent.
  double pIndividual = 0.0;
  double qIndividual = 0.0;
  double pIndividualAnalytic = 0.0;
  double qIndividualAnalytic = 0.0;
  // The direction of the strongest test: an immigrant or hybrid candidate points to its source.
  Direction direction = Direction::kAtypicalOfSampleOnly;
};

struct DerivedResults {
  std::vector<RowFigures> figures;           // parallel to the rows
  std::vector<IndividualSummary> summaries;  // class, sample population, members: the report's order
  // Per population: fewer than kFewTypedMembers typed members at more than half of the markers
  // it has data at (or no data at all).
  std::vector<bool> smallPopulations;
  std::optional<AnalyticFigures> analytic;  // when computed (see analyticFigures)
  // The residents' calibration per class and population (calibrateResidents), when computed.
  std::vector<CalibrationRow> calibration;
  // Per population: members, typing, diversity and where its members fit best, when computed.
  std::vector<PopulationSummary> populations;
};

// The derived figures of a run. Returns a message instead when the input does not describe one
// run: rows out of the report's order or missing, a power matrix of other extents, R < 1.
std::optional<std::string> deriveResults(const ResultsInput& input, DerivedResults& derived);

Direction directionOf(const IndividualRow& row);

// Hands the analytic figures of the run to `derived`, with their q-values (Benjamini-Hochberg over
// the rows of each class) filled in. From then on they choose each summary's
// strongest test (the lowest analytic p-value, among equal ones the lowest observed ratio) and
// the individual's call (callIndividuals, by its analytic q_individual): unlike the Monte-Carlo
// p-value the analytic one has no floor at 1 / (replications + 1), so it tells strong results
// apart, and it exists without a simulation. The Monte-Carlo figures stay as they are, beside them.
void useAnalyticFigures(const ResultsInput& input, AnalyticFigures figures, DerivedResults& derived);

// The stars of a row without the report's leading blanks: "**", "*" or "".
std::string_view starsOf(const IndividualRow& row);

// Per population, whether it is small in the sense of DerivedResults::smallPopulations.
std::vector<bool> smallPopulationsOf(const PopulationCounts& counts);

// Markers at which the individual has a genotype.
std::int32_t markersTyped(const GenotypeData& data, std::int32_t individual);

}  // namespace ostrel
