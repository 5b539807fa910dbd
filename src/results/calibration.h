#pragma once
// The model checks itself on the residents. Under the model the p-values of a
// population's own members are close to uniform: immigrants among them can only
// add small ones, while a share above 0.95 far beyond 5 % (residents fitting
// their sample better than the model's own members do) is a misfit of the model
// itself: linked markers, structure within the population, genotyping error.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "results/calibration_row.h"
#include "results/derived_results.h"
#include "results/run_results.h"

namespace ostrel {

// Per class, per population in the order of the data: the calibration of every population with
// tests (none with a single population). The p-values are the analytic ones when `derived` holds
// them, else the Monte-Carlo ones.
std::vector<CalibrationRow> calibrateResidents(const ResultsInput& input, const DerivedResults& derived);

// The central `level` band of Binomial(n, share) / n: its quantiles at (1 - level) / 2 and
// (1 + level) / 2. [0, 1] for n = 0.
struct ShareBand {
  double low = 0.0;
  double high = 1.0;
};
ShareBand binomialShareBand(std::int32_t n, double share, double level);

// One warning line for a misfit row, without the program's prefix: "the members of PEL vary more
// than the model allows (31 % of tests above p = 0.95, expected 5 %): ...".
std::string misfitWarning(const ResultsInput& input, const CalibrationRow& row);

// Up to this many misfit populations get a warning line each; more share one line.
inline constexpr std::size_t kMisfitLinesApart = 3;

// The warning lines of the misfit populations, class 0 (the pure test every run has) first, one
// per population (the first class in which it misfits), or one line for them all when there are
// more than kMisfitLinesApart.
std::vector<std::string> misfitWarnings(const ResultsInput& input, const std::vector<CalibrationRow>& rows);

}  // namespace ostrel
