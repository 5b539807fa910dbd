/*
 * Sizes the flat power and critical-value arrays for all ordered population pairs and tested
 * classes, and sets them to zero.
 */
#include "analysis/power_matrix.h"

#include "analysis/run_answers.h"

namespace ostrel {

void allocatePowerMatrix(PowerMatrix& power, std::int32_t nPopulations, std::int32_t generationClasses) {
  power.nPopulations = nPopulations;
  // powerCell uses this stored count as its stride, so the arrays must be sized from it too.
  power.generationClasses = classesToTest(generationClasses);
  const std::size_t cells = static_cast<std::size_t>(nPopulations) * static_cast<std::size_t>(nPopulations) *
                            static_cast<std::size_t>(power.generationClasses);
  power.values.assign(cells, 0.0);
  power.critical.assign(cells, 0.0);
}

}  // namespace ostrel
