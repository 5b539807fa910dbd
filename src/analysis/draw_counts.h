#pragma once
// How many random numbers each test takes. Known before a test runs, so the
// generator's state at the start of every test can be found by walking it.
#include <cstdint>

#include "analysis/analysis_settings.h"
#include "analysis/test_rows.h"
#include "data/genotype_data.h"
#include "data/population_counts.h"

namespace ostrel {

// Markers the individual is typed at and the source population has data for.
std::int32_t individualTestMarkers(const GenotypeData& data, const PopulationCounts& counts, std::int32_t individual,
                                   std::int32_t source);

// 3 x R x the markers both populations share, at every class.
std::uint64_t pairTestDraws(const AnalysisSettings& settings, std::int32_t sharedMarkerCount);

// 2 x R x markers at class 0, 3 x R x markers at later classes.
std::uint64_t individualTestDraws(const AnalysisSettings& settings, std::int32_t generationClass,
                                  std::int32_t markers);

// Every number a whole run draws: all pair tests and all individual tests.
std::uint64_t randomNumbersOfRun(const AnalysisSettings& settings, const GenotypeData& data,
                                 const PopulationCounts& counts);

}  // namespace ostrel
