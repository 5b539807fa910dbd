#pragma once
// The run's results as tab-separated tables: one header row, every name
// whole and exactly as in the data, numbers in their shortest round-trip form,
// NA where a value does not exist.
#include <cstdio>
#include <string>

#include "results/derived_results.h"
#include "results/run_results.h"

namespace ostrel {

inline constexpr const char* kPairMarkersTable = "pair_markers.tsv";
inline constexpr const char* kPowerTable = "power.tsv";
inline constexpr const char* kIndividualsTable = "individuals.tsv";
inline constexpr const char* kIndividualSummaryTable = "individual_summary.tsv";
inline constexpr const char* kRunRecord = "run.json";
// Every file --tables writes into its folder, in the order run.json lists them.
inline constexpr const char* kTablesFolderFiles[] = {kPairMarkersTable, kPowerTable, kIndividualsTable,
                                                     kIndividualSummaryTable, kRunRecord};

// population_a population_b shared_markers: every pair a < b in population order, as the
// report's markers table lists them.
bool writePairMarkersTable(std::FILE* out, const ResultsInput& input);

// generation tested source shared_markers critical_value power: for each class, each tested
// (row) population, each source (column) population, as the power tables print them. A pair
// without a shared marker ran no test: its critical value is NA, its power the report's 1.
bool writePowerTable(std::FILE* out, const ResultsInput& input);

// individual sample source generation obs_ratio alpha p_value q_value power markers stars:
// one line per row of the individual table, in its order.
bool writeIndividualsTable(std::FILE* out, const ResultsInput& input, const DerivedResults& derived);

// individual sample generation markers_typed best_source obs_ratio p_value q_value power stars:
// one line per individual and class in the report's order; the values are those of the row of
// the best source. Without another population best_source and the numbers are NA, stars empty.
bool writeIndividualSummaryTable(std::FILE* out, const ResultsInput& input, const DerivedResults& derived);

}  // namespace ostrel
