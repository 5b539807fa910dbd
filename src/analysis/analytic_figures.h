#pragma once
// The analytic counterparts of the run's Monte-Carlo figures: each test's tail
// probabilities found from the exact laws of its marker terms (src/analytic),
// with no random number drawn. Per row of the individual table the p-value
// F0(observed) and the power; per cell of the power tables the critical value
// and the power.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "analysis/schedule.h"
#include "analysis/test_outcomes.h"
#include "analytic/tail_probability.h"
#include "data/genotype_data.h"
#include "data/population_counts.h"
#include "util/task_pool.h"

namespace ostrel {

struct AnalyticRowFigures {
  double pValue = 1.0;  // P0(S <= observed): the limit of the report's Alpha, comparable with (count + 1) / (R + 1)
  double logPValue = 0.0;
  double qValue = 1.0;    // Benjamini-Hochberg over every row of the same class: left to the tables (1 here)
  double power = 1.0;     // P1(S <= c), c the 1 / alphaDivisor quantile under P0: the limit of Power*
  double powerNew = 1.0;  // the same for a new individual, P(S_new <= c) (analysis/new_individual_power.h)
  TailMethod method = TailMethod::kExact;  // saddlepoint when any of the row's values was approximated
};

struct AnalyticPowerCell {
  double critical = 0.0;
  double power = 1.0;
  double powerNew = 1.0;  // for a new individual joining the tested sample
  TailMethod method = TailMethod::kExact;
};

struct AnalyticFigures {
  std::vector<AnalyticRowFigures> rows;  // parallel to the individual table's rows
  std::vector<AnalyticPowerCell> cells;  // laid out as the power matrix: powerCell(power, tested, source, class)
};

// The figures of every test of `schedule` on `data` and its `counts`, computed on
// `pool`: every pair test's, and every individual test's when `rows` holds one row
// per individual test in the schedule's order (their observed ratios are the
// statistics; rows.empty() gives the pair cells alone). The figures do not depend
// on the pool's thread count.
AnalyticFigures analyticFigures(const GenotypeData& data, const PopulationCounts& counts, const TestSchedule& schedule,
                                const IndividualResults& rows, std::int32_t alphaDivisor, TaskPool& pool);

}  // namespace ostrel
