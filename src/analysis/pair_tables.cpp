#include "analysis/pair_tables.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "model/genotype_model.h"
#include "util/invariant.h"

namespace ostrel {
namespace {

bool sharedData(const PopulationCounts& counts, std::int32_t first, std::int32_t second, std::int32_t m) {
  return counts.hasData[popMarker(counts, first, m)] && counts.hasData[popMarker(counts, second, m)];
}

// ln P(first) - ln P(second) of every genotype at one marker, where the
// guard's probability is positive, else 0.
void buildPureTerms(const PackedLongDouble* firstLogs, const PackedLongDouble* secondLogs, std::int64_t genotypes,
                    TermGuard guard, double* term) {
  // A probability is positive exactly when its logarithm exceeds -infinity.
  const long double minusInfinity = -HUGE_VALL;
  for (std::int64_t t = 0; t < genotypes; ++t) {
    const long double firstLog = unpackLongDouble(firstLogs[t]);
    const long double secondLog = unpackLongDouble(secondLogs[t]);
    // The guard also keeps NaN out: when both probabilities are 0 the difference would be
    // -infinity minus -infinity. With one of them 0 and the guard met, the term is infinite, and
    // that is kept.
    const bool counted = guard == TermGuard::kDivisorPositive ? secondLog > minusInfinity : firstLog > minusInfinity;
    // Subtracts in long double and rounds once; probabilities 0.5 and 0.25 give ln 2, about 0.693.
    term[t] = counted ? static_cast<double>(firstLog - secondLog) : 0.0;
  }
}

// The mixture's probabilities of every genotype at one marker in enumeration
// order, and its terms ln P(first) - ln P(mixture) where the guard's
// probability is positive, else 0.
void buildMixtureTerms(const MarkerPair& markers, const PackedLongDouble* firstLogs, double weight, TermGuard guard,
                       double* probabilities, double* term) {
  std::int64_t t = 0;
  for (std::int32_t a = 0; a < markers.alleles; ++a) {
    // Starting b at a visits each unordered genotype once: three alleles give (0,0), (0,1), (0,2),
    // (1,1), (1,2), (2,2) as t = 0 to 5. firstLogs is read by the same t, so this order must match
    // its own.
    for (std::int32_t b = a; b < markers.alleles; ++b, ++t) {
      const Genotype g{a, b};
      const double pure = pureFirst(markers, g);
      const double mixture = mixtureOf(markers, g, pure, weight);
      probabilities[t] = mixture;
      const bool counted = guard == TermGuard::kDivisorPositive ? mixture > 0.0 : pure > 0.0;
      term[t] = counted
                    ? static_cast<double>(unpackLongDouble(firstLogs[t]) - std::log(static_cast<long double>(mixture)))
                    : 0.0;
    }
  }
}

// The mixture's draw table at a marker, as buildPairTables filled it.
DrawTable mixtureDrawTable(const PopulationTables& tables, const PairTables& pair, std::int32_t m) {
  const auto mm = static_cast<std::size_t>(m);
  const std::int64_t start = tables.layout.genotypeOffset[mm];
  return drawTableView(pair.mixtureCumulative.data() + start, pair.mixtureGuide.data() + tables.layout.guideOffset[mm],
                       tables.layout.genotypeOffset[mm + 1] - start);
}

void sizePairTables(const GenotypeData& data, const PopulationTables& tables, bool mixtureClass, bool pureTermsReady,
                    PairTables& pair) {
  const auto size = static_cast<std::size_t>(tables.genotypesPerPopulation);
  if (!pureTermsReady) pair.pureTerm.resize(size);
  if (mixtureClass) {
    pair.mixtureTerm.resize(size);
    pair.mixtureCumulative.resize(size + static_cast<std::size_t>(kCumulativePadding));
    pair.mixtureGuide.resize(static_cast<std::size_t>(tables.slotsPerPopulation));
    if (tables.hasWords) pair.mixtureWordThreshold.resize(size + static_cast<std::size_t>(kWordPadding));
  }
  pair.hasTables.assign(static_cast<std::size_t>(data.nMarkers), 0);
}

}  // namespace

void buildPairTables(const GenotypeData& data, const PopulationCounts& counts, const PopulationTables& tables,
                     std::int32_t first, std::int32_t second, std::int32_t generationClass, TermGuard guard,
                     bool pureTermsReady, PairTables& pair) {
  OSTREL_INVARIANT(!pureTermsReady || (pair.first == first && pair.second == second && pair.guard == guard),
                   "pure terms reused only for the pair and guard they were built for");
  const bool mixtureClass = generationClass >= 1;
  sizePairTables(data, tables, mixtureClass, pureTermsReady, pair);
  pair.first = first;
  pair.second = second;
  pair.generationClass = generationClass;
  pair.guard = guard;
  const double weight = mixWeight(generationClass);

  for (std::int32_t m = 0; m < data.nMarkers; ++m) {
    const auto mm = static_cast<std::size_t>(m);
    if (!tables.layout.tabled[mm] || !sharedData(counts, first, second, m)) continue;
    const std::int64_t start = tables.layout.genotypeOffset[mm];
    const std::int64_t genotypes = tables.layout.genotypeOffset[mm + 1] - start;
    const PackedLongDouble* firstLogs = pureLogs(tables, first, m);
    if (!pureTermsReady) {
      buildPureTerms(firstLogs, pureLogs(tables, second, m), genotypes, guard, pair.pureTerm.data() + start);
    }
    bool tabled = isDrawable(tables, first, m) && isDrawable(tables, second, m);
    if (mixtureClass) {
      pair.probabilities.resize(static_cast<std::size_t>(genotypes));
      buildMixtureTerms(markerPair(data, counts, first, second, m), firstLogs, weight, guard, pair.probabilities.data(),
                        pair.mixtureTerm.data() + start);
      tabled = buildDrawTable(pair.probabilities.data(), genotypes, pair.mixtureCumulative.data() + start,
                              pair.mixtureGuide.data() + tables.layout.guideOffset[mm]) &&
               tabled;
      if (tabled && tables.hasWords) {
        buildWordThresholds(mixtureDrawTable(tables, pair, m), pair.mixtureWordThreshold.data() + start);
      }
    }
    pair.hasTables[mm] = tabled ? 1 : 0;
  }
}

DrawFailure pureDrawFailure(double randomNum, const DrawTable& table, const std::int32_t* counts, std::int32_t k) {
  const std::int64_t last = table.genotypes - 1;
  // Needs k and table.genotypes to be at least 1. Running sums 0.2, 0.7, 0.99 report 0.7 and 0.99;
  // a single genotype has no sum before its last, so 0.0 stands in.
  return DrawFailure{
      true, randomNum, k - 1, counts[k - 1], last >= 1 ? table.cumulative[last - 1] : 0.0, table.cumulative[last], k};
}

DrawFailure mixtureDrawFailure(double randomNum) {
  DrawFailure failure;
  failure.pure = false;
  failure.randomNum = randomNum;
  return failure;
}

void prefetchMarkerDraws(const MarkerDraws& at, bool mixtureClass) {
  if (!at.hasTables) return;
  const std::int64_t termBytes = at.first.genotypes * static_cast<std::int64_t>(sizeof(double));
  // Words are drawn by their thresholds: the sums are read only for the rare
  // words past the limit.
  const auto prefetchTable = [&](const DrawTable& table, const WordDrawTable& words) {
    if (!at.hasWords) return prefetchDrawTable(table);
    prefetchBytes(words.threshold, table.genotypes * static_cast<std::int64_t>(sizeof(std::int32_t)));
    prefetchBytes(table.guide, static_cast<std::int64_t>(table.slots) * static_cast<std::int64_t>(sizeof(GuideSlot)));
  };
  prefetchTable(at.first, at.firstWords);
  prefetchTable(at.second, at.secondWords);
  prefetchBytes(at.pureTerm, termBytes);
  if (mixtureClass) {
    prefetchTable(at.mixture, at.mixtureWords);
    prefetchBytes(at.mixtureTerm, termBytes);
  }
}

void noAheadLines(AheadLines& lines) {
  lines.line[0] = &lines;
  lines.last = 0;
}

void aheadLinesOf(const MarkerDraws& at, bool mixtureClass, std::int32_t steps, AheadLines& lines) {
  constexpr std::uintptr_t kLine = 64;
  const std::size_t kept = std::min<std::size_t>(AheadLines::kLines, static_cast<std::size_t>(std::max(steps, 1)));
  std::size_t n = 0;
  // Lines are listed in blocks of kBlock, loops of a fixed length, past a
  // range's end (the next range, or nothing past `last`, overwrites them): a
  // loop of as many steps as a table has lines ended in a branch the
  // processor missed, range after range (the profiles are in bench/README.md).
  constexpr std::size_t kBlock = 16;
  static_assert(AheadLines::kSpare >= kBlock);
  const auto add = [&](const void* start, std::int64_t bytes) {
    if (bytes <= 0 || n >= kept) return;
    const auto first = reinterpret_cast<std::uintptr_t>(start) & ~(kLine - 1);
    const auto last = (reinterpret_cast<std::uintptr_t>(start) + static_cast<std::uintptr_t>(bytes) - 1) & ~(kLine - 1);
    const std::size_t count = std::min<std::size_t>((last - first) / kLine + 1, kept - n);
    for (std::size_t i = 0; i < count; i += kBlock) {
      for (std::size_t j = 0; j < kBlock; ++j) {
        lines.line[n + i + j] = reinterpret_cast<const void*>(first + (i + j) * kLine);
      }
    }
    n += count;
  };
  if (at.hasTables) {
    // The source's tables and the terms first: the sample's are read by each
    // of its members' tests and more often lie in cache already.
    const std::int64_t termBytes = at.first.genotypes * static_cast<std::int64_t>(sizeof(double));
    const auto sums = [&](const DrawTable& table) {
      add(table.cumulative, (table.genotypes + kCumulativePadding) * static_cast<std::int64_t>(sizeof(double)));
    };
    const auto guide = [&](const DrawTable& table) {
      add(table.guide, static_cast<std::int64_t>(table.slots) * static_cast<std::int64_t>(sizeof(GuideSlot)));
    };
    sums(at.second);
    add(at.pureTerm, termBytes);
    guide(at.second);
    if (mixtureClass) {
      sums(at.mixture);
      add(at.mixtureTerm, termBytes);
      guide(at.mixture);
    }
    sums(at.first);
    guide(at.first);
  }
  if (n == 0) return noAheadLines(lines);
  lines.last = n - 1;
}

MarkerDraws markerDraws(const GenotypeData& data, const PopulationCounts& counts, const PopulationTables& tables,
                        const PairTables& pair, std::int32_t marker) {
  MarkerDraws draws;
  const auto mm = static_cast<std::size_t>(marker);
  draws.marker = marker;
  draws.pair = markerPair(data, counts, pair.first, pair.second, marker);
  draws.hasTables = pair.hasTables[mm] != 0;
  if (!draws.hasTables) return draws;
  const std::int64_t start = tables.layout.genotypeOffset[mm];
  draws.first = pureDrawTable(tables, pair.first, marker);
  draws.second = pureDrawTable(tables, pair.second, marker);
  draws.pureTerm = pair.pureTerm.data() + start;
  draws.firstLogs = pureLogs(tables, pair.first, marker);
  draws.secondLogs = pureLogs(tables, pair.second, marker);
  if (pair.generationClass >= 1) {
    draws.mixture = mixtureDrawTable(tables, pair, marker);
    draws.mixtureTerm = pair.mixtureTerm.data() + start;
  }
  if (tables.hasWords) {
    draws.hasWords = true;
    draws.firstWords = pureWordDrawTable(tables, pair.first, marker);
    draws.secondWords = pureWordDrawTable(tables, pair.second, marker);
    if (pair.generationClass >= 1) {
      draws.mixtureWords = wordDrawTableView(draws.mixture, pair.mixtureWordThreshold.data() + start);
    }
  }
  return draws;
}

void collectMarkerDraws(const GenotypeData& data, const PopulationCounts& counts, const PopulationTables& tables,
                        const PairTables& pair, std::vector<MarkerDraws>& markers) {
  // A table's view reads its last running sum (and word threshold), which for
  // most tables lie in memory. Read first in a loop of loads alone, the misses
  // of many markers overlap; read where the views are made, between the
  // copies of the views, each waited in turn (bench/README.md).
  const std::int32_t markerCount = data.nMarkers;
  std::uint64_t seen = 0;
  for (std::int32_t m = 0; m < markerCount; ++m) {
    const auto mm = static_cast<std::size_t>(m);
    const std::int64_t genotypes = tables.layout.genotypeOffset[mm + 1] - tables.layout.genotypeOffset[mm];
    if (pair.hasTables[mm] == 0 || genotypes == 0) continue;
    for (const std::int32_t p : {pair.first, pair.second}) {
      const auto last = static_cast<std::size_t>(tableStart(tables, p, m) + genotypes - 1);
      seen ^= std::bit_cast<std::uint64_t>(tables.cumulative[last]);
      if (tables.hasWords) seen ^= static_cast<std::uint32_t>(tables.wordThreshold[last]);
    }
  }
  const volatile std::uint64_t kept = seen;  // nothing else reads the loads: they must still be made
  static_cast<void>(kept);
  markers.clear();
  for (std::int32_t m = 0; m < markerCount; ++m) {
    if (sharedData(counts, pair.first, pair.second, m)) markers.push_back(markerDraws(data, counts, tables, pair, m));
  }
}

}  // namespace ostrel
