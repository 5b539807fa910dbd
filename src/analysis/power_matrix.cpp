#include "analysis/analysis_settings.h"

namespace ostrel {

void allocatePowerMatrix(PowerMatrix& power, std::int32_t nPopulations, std::int32_t generations) {
  power.nPopulations = nPopulations;
  power.generations = generations > 0 ? generations : 0;
  power.values.assign(static_cast<std::size_t>(nPopulations) * static_cast<std::size_t>(nPopulations) *
                          static_cast<std::size_t>(power.generations),
                      0.0);
}

}  // namespace ostrel
