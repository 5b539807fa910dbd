#pragma once
// The report's lines for the pair tests and the individual tests, as every
// engine that runs the tests writes them.
#include <cstdint>

#include "analysis/test_results.h"
#include "data/genotype_data.h"
#include "data/population_counts.h"
#include "util/output.h"

namespace ostrel {

void writePairsHeading(const OutputChannels& out);
void writePairProgress(const OutputChannels& out, const GenotypeData& data, std::int32_t i, std::int32_t j,
                       std::int32_t k);
// The markers line of the pair (i, j), written after its last class when i < j.
void writeSharedMarkersLine(const OutputChannels& out, const GenotypeData& data, const PopulationCounts& counts,
                            std::int32_t i, std::int32_t j);

void writeIndividualHeading(const OutputChannels& out);
void writeClassPopulationProgress(const OutputChannels& out, std::int32_t s, std::int32_t g);
// The blank line that opens an individual's block, and its progress line.
void writeIndividualStart(const OutputChannels& out, const GenotypeData& data, std::int32_t individual);
void writeIndividualRow(const OutputChannels& out, const GenotypeData& data, const IndividualTest& test,
                        const IndividualRow& row);

}  // namespace ostrel
