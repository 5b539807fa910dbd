#pragma once
// What a test finds: the powers of a pair test and how they enter the power
// matrix, the row of an individual test, and how a phase ends.
#include <cstdint>
#include <optional>
#include <vector>

#include "analysis/run_answers.h"
#include "data/genotype_data.h"
#include "data/population_counts.h"
#include "model/genotype_simulation.h"

namespace ostrel {

// The powers one test finds: the pure test's always, the mixture test's at
// classes >= 1.
struct TestPowers {
  double pure = 1.0;
  double mixture = 1.0;
  double pureCritical = 0.0;  // the critical values the powers were read at
  double mixtureCritical = 0.0;
};

// Stores a test's powers as the tests are run in order: [i][j][k] and [i][j][0]
// first set to 1, then the mixture power at k >= 1, then the pure power into
// [i][j][0], so the last class of a pair leaves its pure power there.
void recordTestPowers(PowerMatrix& power, std::int32_t i, std::int32_t j, std::int32_t k, const TestPowers& powers);

// Markers typed in both populations.
std::int32_t sharedMarkers(const GenotypeData& data, const PopulationCounts& counts, std::int32_t i, std::int32_t j);

// One individual test: class s, sample population g, individual i, source gg.
struct IndividualTest {
  std::int32_t generationClass;
  std::int32_t sample;
  std::int32_t individual;
  std::int32_t source;
};

struct IndividualRow {
  double observedRatio = 0.0;
  double tailFraction = 1.0;   // tailCount / R: the share of simulated members at or below the observed ratio
  std::int64_t tailCount = 0;  // simulated members at or below the observed ratio
  double power = 1.0;
  std::int32_t markers = 0;
  const char* stars = "";
};

// One row of the individual table with the test it belongs to, kept for the
// result tables and the page when a run asks for them. `row.tailFraction` is the
// count of simulated sample members at or below the observed ratio over R.
struct IndividualResult {
  IndividualTest test;
  IndividualRow row;
};

using IndividualResults = std::vector<IndividualResult>;

// How a simulation phase ends: complete, or stopped by the first draw that found
// no genotype, in report order, after everything before it has been written.
// The run driver prints the failure and ends the run.
using PhaseEnd = std::optional<DrawFailure>;

}  // namespace ostrel
