#include "analysis/power_matrix.h"

namespace ostrel {

void allocatePowerMatrix(PowerMatrix& power, std::int32_t nPopulations, std::int32_t generations) {
  power.nPopulations = nPopulations;
  power.generations = generations > 0 ? generations : 0;
  const std::size_t cells = static_cast<std::size_t>(nPopulations) * static_cast<std::size_t>(nPopulations) *
                            static_cast<std::size_t>(power.generations);
  power.values.assign(cells, 0.0);
  power.critical.assign(cells, 0.0);
}

}  // namespace ostrel
