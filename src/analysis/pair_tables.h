#pragma once
// The tables one block of tests shares: the log-ratio term of every genotype
// for a first and a second population, and, for a mixture class, the draw
// table and term of the mixture. Built per block on the thread that runs it.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "analysis/marker_pair.h"
#include "analysis/population_tables.h"
#include "data/genotype_data.h"
#include "data/population_counts.h"
#include "model/draw_table.h"
#include "model/genotype_simulation.h"

namespace ostrel {

// Which probability must be positive for a term to count: the pair tests look
// at the divisor, the individual tests at the first population's probability.
enum class TermGuard { kDivisorPositive, kFirstPositive };

struct PairTables {
  std::int32_t first = -1;
  std::int32_t second = -1;
  std::int32_t generationClass = 0;
  TermGuard guard = TermGuard::kDivisorPositive;
  std::vector<double> pureTerm;           // ln P(first) - ln P(second), laid out as a population's block
  std::vector<double> mixtureTerm;        // ln P(first) - ln P(mixture), classes >= 1
  std::vector<double> mixtureCumulative;  // classes >= 1
  std::vector<GuideSlot> mixtureGuide;
  std::vector<std::int32_t> mixtureWordThreshold;  // classes >= 1, where the tables have word thresholds
  std::vector<std::uint8_t> hasTables;             // per marker: every table needed is there and exact
  std::vector<double> probabilities;               // scratch
};

// Builds the tables of (first, second, class) at every tabled marker both
// populations have data for. Pure terms are reused across classes: call with
// `pureTermsReady` once they have been built for this same pair and guard
// (checked: terms of another pair would print wrong numbers silently).
void buildPairTables(const GenotypeData& data, const PopulationCounts& counts, const PopulationTables& tables,
                     std::int32_t first, std::int32_t second, std::int32_t generationClass, TermGuard guard,
                     bool pureTermsReady, PairTables& pair);

// Everything a kernel needs at one marker of a block.
struct MarkerDraws {
  std::int32_t marker = 0;
  bool hasTables = false;  // both populations have tables here: drawn from them, else by enumeration
  DrawTable first;
  DrawTable second;
  DrawTable mixture;
  // The word thresholds of the three tables, where the run draws from words.
  bool hasWords = false;
  WordDrawTable firstWords;
  WordDrawTable secondWords;
  WordDrawTable mixtureWords;
  const double* pureTerm = nullptr;
  const double* mixtureTerm = nullptr;
  const PackedLongDouble* firstLogs = nullptr;
  const PackedLongDouble* secondLogs = nullptr;
  MarkerPair pair;  // for draws and terms taken the long way
};

// The draws of every marker both populations of `pair` have data for, in
// marker order (the markers a test runs over).
void collectMarkerDraws(const GenotypeData& data, const PopulationCounts& counts, const PopulationTables& tables,
                        const PairTables& pair, std::vector<MarkerDraws>& markers);

// What a failed draw from a table reports, as the enumeration would: a pure
// draw its last two running sums and the marker's last allele count.
DrawFailure pureDrawFailure(double randomNum, const DrawTable& table, const std::int32_t* counts, std::int32_t k);
DrawFailure mixtureDrawFailure(double randomNum);

// Brings the tables the draws at this marker read into cache (see
// prefetchDrawTable); nothing for a marker drawn the long way.
void prefetchMarkerDraws(const MarkerDraws& at, bool mixtureClass);

// The cache lines of a marker's tables, for a loop over the replicates of the
// marker before to fetch one at a time (fetchAhead). Asked for all at once, as
// prefetchMarkerDraws does, the lines of tables that lie in memory exceed the
// fetches a core keeps in flight, and its loads wait behind them: where each
// member's tests read the tables of every source (the exact stream on one
// thread), that wait was a large share of the run (bench/README.md).
struct AheadLines {
  static constexpr std::size_t kLines = 128;
  static constexpr std::size_t kSpare = 16;       // entries past the lines the listing may write
  std::array<const void*, kLines + kSpare> line;  // line[0 ... last]; the loop's later steps fetch the last again
  std::size_t last = 0;
};

// The lines of `at` for a loop of `steps` replicates, one a step: the
// source's tables and the terms first, the sample's last. Lines past `steps`
// (or kLines) are not fetched ahead; the draws find them as they go, which
// measured faster than asking for them at once.
void aheadLinesOf(const MarkerDraws& at, bool mixtureClass, std::int32_t steps, AheadLines& lines);

// The lines of no table (a loop that has none to fetch).
void noAheadLines(AheadLines& lines);

// The fetch for the loop's step `step`.
inline void fetchAhead(const AheadLines& lines, std::size_t step) {
  __builtin_prefetch(lines.line[std::min(step, lines.last)]);
}

MarkerDraws markerDraws(const GenotypeData& data, const PopulationCounts& counts, const PopulationTables& tables,
                        const PairTables& pair, std::int32_t marker);

}  // namespace ostrel
