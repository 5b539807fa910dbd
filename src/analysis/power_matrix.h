#pragma once
#include <cstdint>
#include <vector>

namespace ostrel {

// The pair tests' results, indexed [first population][second population][generation class]:
// the power the report prints, and the critical value that power was read at. As the
// tests are run in order, cell [i][j][0] ends holding the pure test of the pair's last class.
struct PowerMatrix {
  std::int32_t nPopulations = 0;
  std::int32_t generationClasses = 0;
  std::vector<double> values;
  std::vector<double> critical;
};

void allocatePowerMatrix(PowerMatrix& power, std::int32_t nPopulations, std::int32_t generationClasses);

inline std::size_t powerCell(const PowerMatrix& power, std::int32_t i, std::int32_t j, std::int32_t k) {
  return (static_cast<std::size_t>(i) * static_cast<std::size_t>(power.nPopulations) + static_cast<std::size_t>(j)) *
             static_cast<std::size_t>(power.generationClasses) +
         static_cast<std::size_t>(k);
}

inline double& powerAt(PowerMatrix& power, std::int32_t i, std::int32_t j, std::int32_t k) {
  return power.values[powerCell(power, i, j, k)];
}

inline double powerAt(const PowerMatrix& power, std::int32_t i, std::int32_t j, std::int32_t k) {
  return power.values[powerCell(power, i, j, k)];
}

inline double& criticalAt(PowerMatrix& power, std::int32_t i, std::int32_t j, std::int32_t k) {
  return power.critical[powerCell(power, i, j, k)];
}

inline double criticalAt(const PowerMatrix& power, std::int32_t i, std::int32_t j, std::int32_t k) {
  return power.critical[powerCell(power, i, j, k)];
}

}  // namespace ostrel
