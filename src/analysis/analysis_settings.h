#pragma once
#include <cstdint>
#include <vector>

namespace ostrel {

// What the analyses take from the dialogue.
struct AnalysisSettings {
  std::int32_t generations = 1;    // G: classes 0 ... G - 1
  std::int32_t replications = 100; // R
  double alpha = 0.05;
  std::int32_t alphaDivisor = 20;  // 1 ... R
  std::int32_t threads = 1;        // worker threads; the report does not depend on it
  std::int64_t tableMemoryBudget = std::int64_t{384} << 20;  // beyond it, markers are drawn the long way
  std::int32_t testsPerGroup = 4096;  // individual tests prepared together: bounds the tests in flight
};

// Power values indexed [first population][second population][generation class].
struct PowerMatrix {
  std::int32_t nPopulations = 0;
  std::int32_t generations = 0;
  std::vector<double> values;
};

void allocatePowerMatrix(PowerMatrix& power, std::int32_t nPopulations, std::int32_t generations);

inline double& powerAt(PowerMatrix& power, std::int32_t i, std::int32_t j, std::int32_t k) {
  return power.values[(static_cast<std::size_t>(i) * static_cast<std::size_t>(power.nPopulations) +
                       static_cast<std::size_t>(j)) *
                          static_cast<std::size_t>(power.generations) +
                      static_cast<std::size_t>(k)];
}

inline double powerAt(const PowerMatrix& power, std::int32_t i, std::int32_t j, std::int32_t k) {
  return powerAt(const_cast<PowerMatrix&>(power), i, j, k);
}

}  // namespace ostrel
