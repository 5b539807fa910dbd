/*
 * Stores a pair test's powers in the matrix and counts the markers that have data in both
 * populations.
 */
#include "analysis/test_outcomes.h"

namespace ostrel {

void recordTestPowers(PowerMatrix& power, std::int32_t i, std::int32_t j, std::int32_t k, const TestPowers& powers) {
  powerAt(power, i, j, k) = 1.0;
  powerAt(power, i, j, 0) = 1.0;
  if (k >= 1) {
    powerAt(power, i, j, k) = powers.mixture;
    criticalAt(power, i, j, k) = powers.mixtureCritical;
  }
  // Runs for every k, so each class's test of (i, j) overwrites the class 0 entry, and the last
  // one recorded stays.
  powerAt(power, i, j, 0) = powers.pure;
  criticalAt(power, i, j, 0) = powers.pureCritical;
}

std::int32_t sharedMarkers(const GenotypeData& data, const PopulationCounts& counts, std::int32_t i, std::int32_t j) {
  std::int32_t used = 0;
  for (std::int32_t m = 0; m < data.nMarkers; ++m) {
    if (counts.hasData[popMarker(counts, i, m)] && counts.hasData[popMarker(counts, j, m)]) ++used;
  }
  return used;
}

}  // namespace ostrel
