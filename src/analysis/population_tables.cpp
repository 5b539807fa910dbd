/*
 * Decides which markers can have precomputed draw tables within a memory budget, then fills those
 * tables for each population. planTables turns marker sizes into a layout of offsets, and
 * buildPopulationTables takes over that layout, sizes the flat arrays from its last offsets and
 * hands one task per population to the pool. The tasks share one PopulationTables but write
 * separate blocks of it, so they need no locking. The tables are complete once
 * buildPopulationTables returns, since it waits for its batch.
 */
#include "analysis/population_tables.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "model/genotype_model.h"

namespace ostrel {

// Per genotype this counts a cumulative double, a packed logarithm and, with words, one 32-bit
// threshold; the guide is charged by its own slot count.
std::int64_t populationTableBytes(std::int64_t genotypes, bool words) {
  const std::int64_t wordBytes = words ? static_cast<std::int64_t>(sizeof(std::int32_t)) : 0;
  return genotypes * (static_cast<std::int64_t>(sizeof(double) + sizeof(PackedLongDouble)) + wordBytes) +
         guideSlots(genotypes) * static_cast<std::int64_t>(sizeof(GuideSlot));
}

std::int64_t threadTableBytes(std::int64_t genotypes, bool words) {
  // Two term tables, a probability row, a cumulative table, its thresholds and a guide.
  const std::int64_t wordBytes = words ? static_cast<std::int64_t>(sizeof(std::int32_t)) : 0;
  return genotypes * (static_cast<std::int64_t>(4 * sizeof(double)) + wordBytes) +
         guideSlots(genotypes) * static_cast<std::int64_t>(sizeof(GuideSlot));
}

TableLayout planTables(const GenotypeData& data, std::int32_t threads, std::int64_t budget, bool words) {
  TableLayout layout;
  const std::int32_t nMarkers = data.nMarkers;
  layout.nMarkers = nMarkers;
  layout.tabled.assign(static_cast<std::size_t>(nMarkers), 0);
  std::vector<std::int32_t> order(static_cast<std::size_t>(nMarkers));
  std::iota(order.begin(), order.end(), 0);
  const auto allelesOf = [&](std::int32_t m) { return data.nalleles[static_cast<std::size_t>(m)]; };
  // The stable sort keeps markers with equal allele counts in marker order, so the same input and
  // budget select the same markers.
  std::stable_sort(order.begin(), order.end(),
                   [&](std::int32_t x, std::int32_t y) { return allelesOf(x) < allelesOf(y); });
  const std::int64_t populations = std::max<std::int64_t>(data.nPopulations, 1);
  const std::int64_t workers = std::max<std::int32_t>(threads, 1);
  std::int64_t used = 0;
  for (const std::int32_t m : order) {
    const std::int64_t genotypes = genotypeCount(allelesOf(m));
    // A tabled marker costs one set of tables per population plus one set of scratch tables per
    // worker, so more threads can leave fewer markers tabled.
    const std::int64_t bytes =
        populations * populationTableBytes(genotypes, words) + workers * threadTableBytes(genotypes, words);
    // Stopping here loses nothing: the remaining markers have at least as many alleles, so none
    // would cost less than the one that did not fit.
    if (used + bytes > budget) break;
    used += bytes;
    layout.tabled[static_cast<std::size_t>(m)] = 1;
  }
  // Offsets run in marker order, not in the size order used above. An untabled marker gets zero
  // width: markers of 3, 9 and 2 alleles with the middle one untabled give genotype offsets 0, 6,
  // 6, 9. The extra last entry is the size of one population's block.
  layout.genotypeOffset.assign(static_cast<std::size_t>(nMarkers) + 1, 0);
  layout.guideOffset.assign(static_cast<std::size_t>(nMarkers) + 1, 0);
  for (std::int32_t m = 0; m < nMarkers; ++m) {
    const auto mm = static_cast<std::size_t>(m);
    const std::int64_t genotypes = layout.tabled[mm] ? genotypeCount(allelesOf(m)) : 0;
    layout.genotypeOffset[mm + 1] = layout.genotypeOffset[mm] + genotypes;
    layout.guideOffset[mm + 1] = layout.guideOffset[mm] + (layout.tabled[mm] ? guideSlots(genotypes) : 0);
  }
  return layout;
}

namespace {

void buildForPopulation(const GenotypeData& data, const PopulationCounts& counts, std::int32_t p,
                        PopulationTables& tables) {
  std::vector<double> probabilities;
  for (std::int32_t m = 0; m < data.nMarkers; ++m) {
    const auto mm = static_cast<std::size_t>(m);
    // Skipped pairs keep the zeros set by buildPopulationTables, so isDrawable answers false for
    // them.
    if (!tables.layout.tabled[mm] || !counts.hasData[popMarker(counts, p, m)]) continue;
    const std::int32_t k = data.nalleles[mm];
    const std::int32_t n = counts.indcount[popMarker(counts, p, m)];
    const std::int32_t* alleleCounts = absFreqRow(counts, p, m);
    const std::int64_t genotypes = genotypeCount(k);
    probabilities.resize(static_cast<std::size_t>(genotypes));
    PackedLongDouble* logs = tables.logProb.data() + tableStart(tables, p, m);
    std::int64_t t = 0;
    for (std::int32_t a = 0; a < k; ++a) {
      // Genotypes are unordered, so b starts at a. For k = 3 the order is (0,0), (0,1), (0,2),
      // (1,1), (1,2), (2,2) at t = 0 to 5, and every table of the marker is indexed by this t.
      for (std::int32_t b = a; b < k; ++b, ++t) {
        const double probability = genotypeProbPure(Genotype{a, b}, alleleCounts, n, k);
        probabilities[static_cast<std::size_t>(t)] = probability;
        // The probability is widened first so that the logarithm is taken in long double; a
        // probability of zero would give minus infinity.
        logs[t] = packLongDouble(std::log(static_cast<long double>(probability)));
      }
    }
    const bool drawable =
        buildDrawTable(probabilities.data(), genotypes, tables.cumulative.data() + tableStart(tables, p, m),
                       tables.guide.data() + p * tables.slotsPerPopulation + tables.layout.guideOffset[mm]);
    tables.drawable[popMarker(counts, p, m)] = drawable ? 1 : 0;
    // The thresholds are derived from the draw table, so they come after buildDrawTable has filled
    // the cumulative and guide blocks that pureDrawTable views.
    if (drawable && tables.hasWords) {
      buildWordThresholds(pureDrawTable(tables, p, m), tables.wordThreshold.data() + tableStart(tables, p, m));
    }
  }
}

}  // namespace

void buildPopulationTables(const GenotypeData& data, const PopulationCounts& counts, TableLayout layout, TaskPool& pool,
                           PopulationTables& tables, bool words) {
  // The parameter is moved from here, so everything below reads tables.layout instead.
  tables.layout = std::move(layout);
  tables.nMarkers = data.nMarkers;
  tables.genotypesPerPopulation = tables.layout.genotypeOffset.back();
  tables.slotsPerPopulation = tables.layout.guideOffset.back();
  const auto populations = static_cast<std::size_t>(data.nPopulations);
  // The padding is added once, after the last population's block, and so does not enter the stride
  // that tableStart uses.
  tables.cumulative.assign(populations * static_cast<std::size_t>(tables.genotypesPerPopulation) +
                               static_cast<std::size_t>(kCumulativePadding),
                           0.0);
  tables.logProb.assign(populations * static_cast<std::size_t>(tables.genotypesPerPopulation), packLongDouble(0.0L));
  tables.guide.assign(populations * static_cast<std::size_t>(tables.slotsPerPopulation), 0);
  tables.drawable.assign(populations * static_cast<std::size_t>(data.nMarkers), 0);
  tables.hasWords = words;
  // Clearing first means tables reused for a run without words keep no old thresholds.
  tables.wordThreshold.clear();
  if (words) {
    tables.wordThreshold.assign(
        populations * static_cast<std::size_t>(tables.genotypesPerPopulation) + static_cast<std::size_t>(kWordPadding),
        biasedWord(0));
  }
  TaskBatch batch;
  for (std::int32_t p = 0; p < data.nPopulations; ++p) {
    // p is captured by value because the loop changes it while tasks may be running. The flags in
    // drawable are whole bytes, so tasks can set neighbouring ones at the same time.
    pool.submit(batch, [&data, &counts, &tables, p](std::int32_t) { buildForPopulation(data, counts, p, tables); });
  }
  // The tasks hold references to the arguments, so the function must not return before they
  // finish.
  pool.wait(batch);
}

}  // namespace ostrel
