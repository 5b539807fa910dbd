#pragma once
// What the pair tests and the individual tests write, and how their results
// enter the power matrix: one place for every engine that runs the tests.
#include <cstdint>
#include <optional>
#include <vector>

#include "analysis/analysis_settings.h"
#include "data/genotype_data.h"
#include "data/population_counts.h"
#include "model/genotype_simulation.h"
#include "util/output.h"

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

void writePairsHeading(const OutputChannels& out);
void writePairProgress(const OutputChannels& out, const GenotypeData& data, std::int32_t i, std::int32_t j,
                       std::int32_t k);
// The markers line of the pair (i, j), written after its last class when i < j.
void writeSharedMarkersLine(const OutputChannels& out, const GenotypeData& data, const PopulationCounts& counts,
                            std::int32_t i, std::int32_t j);

// One individual test: class s, sample population g, individual i, source gg.
struct IndividualTest {
  std::int32_t generationClass;
  std::int32_t sample;
  std::int32_t individual;
  std::int32_t source;
};

struct IndividualRow {
  double observedRatio = 0.0;
  double alpha = 1.0;
  std::int64_t tailCount = 0;  // simulated members at or below the observed ratio: alpha = tailCount / R
  double power = 1.0;
  std::int32_t markers = 0;
  const char* stars = "";
};

// One row of the individual table with the test it belongs to, kept for the
// result tables and the page when a run asks for them. `row.alpha` is the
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

void writeIndividualHeading(const OutputChannels& out);
void writeClassPopulationProgress(const OutputChannels& out, std::int32_t s, std::int32_t g);
// The blank line that opens an individual's block, and its progress line.
void writeIndividualStart(const OutputChannels& out, const GenotypeData& data, std::int32_t individual);
void writeIndividualRow(const OutputChannels& out, const GenotypeData& data, const IndividualTest& test,
                        const IndividualRow& row);

}  // namespace ostrel
