#pragma once
#include <cstdint>
#include <vector>

#include "analysis/power_matrix.h"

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

}  // namespace ostrel
