#pragma once
// Everything a draw from one population at one marker needs, computed once
// per run: the cumulative and guide tables of its genotype probabilities and
// their long double logarithms. A marker whose tables would not fit the
// memory budget has none; its draws enumerate the genotypes as they come.
#include <cstdint>
#include <vector>

#include "data/genotype_data.h"
#include "data/population_counts.h"
#include "model/draw_table.h"
#include "model/packed_long_double.h"
#include "util/task_pool.h"

namespace ostrel {

// Where each marker's genotypes and guide slots lie in a population's block,
// and which markers have tables at all.
struct TableLayout {
  std::int32_t nMarkers = 0;
  std::vector<std::int64_t> genotypeOffset;  // nMarkers + 1
  std::vector<std::int64_t> guideOffset;     // nMarkers + 1
  std::vector<std::uint8_t> tabled;          // per marker
};

// Bytes the tables of one marker take per population, and per worker thread;
// `words`: with the word thresholds of a stream (see WordDrawTable).
std::int64_t populationTableBytes(std::int64_t genotypes, bool words = false);
std::int64_t threadTableBytes(std::int64_t genotypes, bool words = false);

// Markers get tables in order of size, smallest first, while the budget lasts.
// `budget` is the most memory the tables of a run may take, the per-thread
// tables of the tests included.
TableLayout planTables(const GenotypeData& data, std::int32_t threads, std::int64_t budget, bool words = false);

struct PopulationTables {
  TableLayout layout;
  std::int32_t nMarkers = 0;
  std::int64_t genotypesPerPopulation = 0;
  std::int64_t slotsPerPopulation = 0;
  std::vector<double> cumulative;         // [population][genotypeOffset[m] + t]
  std::vector<GuideSlot> guide;           // [population][guideOffset[m] + slot]
  std::vector<PackedLongDouble> logProb;  // [population][genotypeOffset[m] + t]
  std::vector<std::uint8_t> drawable;     // [population][m]: the draw table reproduces the enumeration
  // The word thresholds, where the run draws from words (see WordDrawTable):
  // [population][genotypeOffset[m] + t] of each drawable table, and padding.
  bool hasWords = false;
  std::vector<std::int32_t> wordThreshold;
};

// Builds the tables of every population with data at every tabled marker, one
// population per task, with the word thresholds where `words` asks for them.
void buildPopulationTables(const GenotypeData& data, const PopulationCounts& counts, TableLayout layout, TaskPool& pool,
                           PopulationTables& tables, bool words = false);

inline std::int64_t tableStart(const PopulationTables& tables, std::int32_t p, std::int32_t m) {
  return p * tables.genotypesPerPopulation + tables.layout.genotypeOffset[static_cast<std::size_t>(m)];
}

inline bool isDrawable(const PopulationTables& tables, std::int32_t p, std::int32_t m) {
  return tables.drawable[static_cast<std::size_t>(p) * static_cast<std::size_t>(tables.nMarkers) +
                         static_cast<std::size_t>(m)] != 0;
}

inline DrawTable pureDrawTable(const PopulationTables& tables, std::int32_t p, std::int32_t m) {
  const auto mm = static_cast<std::size_t>(m);
  const std::int64_t genotypes = tables.layout.genotypeOffset[mm + 1] - tables.layout.genotypeOffset[mm];
  return drawTableView(tables.cumulative.data() + tableStart(tables, p, m),
                       tables.guide.data() + p * tables.slotsPerPopulation + tables.layout.guideOffset[mm], genotypes);
}

// The word thresholds of a drawable table, where the tables have them.
inline WordDrawTable pureWordDrawTable(const PopulationTables& tables, std::int32_t p, std::int32_t m) {
  return wordDrawTableView(pureDrawTable(tables, p, m), tables.wordThreshold.data() + tableStart(tables, p, m));
}

inline const PackedLongDouble* pureLogs(const PopulationTables& tables, std::int32_t p, std::int32_t m) {
  return tables.logProb.data() + tableStart(tables, p, m);
}

}  // namespace ostrel
