#pragma once
// The analytic counterparts of the run's Monte-Carlo figures, for the tables and
// the page: each test's tail probabilities found from the exact laws of its
// marker terms (src/analytic), with no random number drawn. Per row of the
// individual table the p-value F0(observed), its Benjamini-Hochberg q-value over
// the class and the power; per cell of the power tables the critical value and
// the power.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "analytic/tail_probability.h"
#include "results/run_results.h"

namespace ostrel {

struct AnalyticRowFigures {
  double pValue = 1.0;  // P0(S <= observed): the limit of the report's Alpha, comparable with (count + 1) / (R + 1)
  double logPValue = 0.0;
  double qValue = 1.0;                     // Benjamini-Hochberg over every row of the same class
  double power = 1.0;                      // P1(S <= c), c the 1 / alphaDivisor quantile under P0: the limit of Power*
  TailMethod method = TailMethod::kExact;  // saddlepoint when any of the row's values was approximated
};

struct AnalyticPowerCell {
  double critical = 0.0;
  double power = 1.0;
  TailMethod method = TailMethod::kExact;
};

struct AnalyticFigures {
  std::vector<AnalyticRowFigures> rows;  // parallel to the individual table's rows
  std::vector<AnalyticPowerCell> cells;  // laid out as the power matrix: powerCell(power, tested, source, class)
};

// The figures of every test of the run described by `input` (its data, counts and
// classes; the rows give the tests and, when simulated, the observed ratios),
// computed on `threads` threads. The figures do not depend on the thread count.
AnalyticFigures analyticFigures(const ResultsInput& input, std::int32_t alphaDivisor, std::int32_t threads);

}  // namespace ostrel
