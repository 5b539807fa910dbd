#pragma once
// The run's results as tab-separated tables: one header row, every name
// whole and exactly as in the data, numbers in their shortest round-trip form,
// NA where a value does not exist.
#include <cstdio>
#include <string>
#include <string_view>

#include "results/derived_results.h"
#include "results/run_results.h"

namespace ostrel {

inline constexpr const char* kPairMarkersTable = "pair_markers.tsv";
inline constexpr const char* kPowerTable = "power.tsv";
inline constexpr const char* kIndividualsTable = "individuals.tsv";
inline constexpr const char* kIndividualSummaryTable = "individual_summary.tsv";
inline constexpr const char* kCalibrationTable = "calibration.tsv";
inline constexpr const char* kPopulationsTable = "populations.tsv";
inline constexpr const char* kBestFitTable = "best_fit.tsv";
inline constexpr const char* kRunRecord = "run.json";
// Every file --tables writes into its folder, in the order run.json lists them.
inline constexpr const char* kTablesFolderFiles[] = {kPairMarkersTable,       kPowerTable,       kIndividualsTable,
                                                     kIndividualSummaryTable, kCalibrationTable, kPopulationsTable,
                                                     kBestFitTable,           kRunRecord};

// The direction column's values: closer_to_source, atypical_of_sample_only.
std::string_view directionCode(Direction direction);

// population_a population_b shared_markers: every pair a < b in population order, as the
// report's markers table lists them.
bool writePairMarkersTable(std::FILE* out, const ResultsInput& input);

// generation tested source shared_markers critical_value power critical_value_analytic
// power_analytic power_new method_analytic: for each class, each tested (row) population, each source
// (column) population, as the power tables print them. A pair without a shared marker ran no
// test: its critical values are NA, its power the report's 1. The analytic columns are NA
// unless `derived` holds the analytic figures; the Monte-Carlo ones NA without a simulation.
bool writePowerTable(std::FILE* out, const ResultsInput& input, const DerivedResults& derived);

// individual sample source generation obs_ratio alpha p_value q_value power markers stars
// small_population p_analytic q_analytic power_analytic power_new method_analytic: one line per row
// of the individual table, in its order. power_new is the power for a new individual
// (analysis/new_individual_power.h). small_population is TRUE when the sample or the source is a
// small population (DerivedResults::smallPopulations). The analytic columns are NA unless
// `derived` holds the analytic figures; method_analytic is saddlepoint when any analytic value of
// the row was approximated, exact otherwise. Monte-Carlo columns are NA without a simulation.
bool writeIndividualsTable(std::FILE* out, const ResultsInput& input, const DerivedResults& derived);

// individual sample generation markers_typed source obs_ratio p_value q_value power stars
// direction small_population p_analytic q_analytic power_analytic power_new method_analytic p_individual q_individual
// call
// p_individual_monte_carlo q_individual_monte_carlo: one line per individual and class in the report's order; the
// values up to method_analytic are those of the individual's strongest test (IndividualSummary::strongestRow).
// p_individual and q_individual are the individual's own (callIndividuals), analytic when the run has the analytic
// figures, Monte-Carlo otherwise; call is callCode; the last two are the Monte-Carlo ones, NA without a simulation.
// Without another population source, the numbers and direction are NA, stars empty, and
// small_population tells whether the sample is small.
bool writeIndividualSummaryTable(std::FILE* out, const ResultsInput& input, const DerivedResults& derived);

// population generation members tests share_below_0.05 share_above_0.95 band_low band_high
// variance_ratio misfit: one line per row of DerivedResults::calibration (class by class, populations in
// the order of the data). variance_ratio is NA where the tests have no variance.
bool writeCalibrationTable(std::FILE* out, const ResultsInput& input, const DerivedResults& derived);

// population members typed_markers_median missing_share expected_heterozygosity self_assignment: one
// line per population of DerivedResults::populations (see PopulationSummary); NA where a value does
// not exist.
bool writePopulationsTable(std::FILE* out, const ResultsInput& input, const DerivedResults& derived);

// population fits_best members share: for every ordered pair, the members of `population` whose
// genotypes are likeliest in `fits_best`, and their share of its members assigned (NA when none is).
bool writeBestFitTable(std::FILE* out, const ResultsInput& input, const DerivedResults& derived);

}  // namespace ostrel
