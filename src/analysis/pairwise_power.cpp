#include "analysis/pairwise_power.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "analysis/draw_counts.h"
#include "analysis/ordered_groups.h"
#include "analysis/pair_tables.h"
#include "analysis/population_tables.h"
#include "analysis/replicate_arrays.h"
#include "analysis/test_rows.h"
#include "model/genotype_model.h"
#include "model/genotype_simulation.h"
#include "model/log_ratio.h"
#include "util/task_pool.h"

namespace ostrel {
namespace {

struct PairTestOutcome {
  bool failed = false;
  DrawFailure failure;
  TestPowers powers;
};

// The tests of one first population: for every second population, every class.
struct FirstPopulationGroup {
  std::vector<UniformRandom> starts;      // [second slot][class]
  std::vector<PairTestOutcome> outcomes;  // [second slot][class]
};

// How many generator words a pair test keeps at hand: the words of that many
// replicates are drawn first, in stream order, and then read marker by marker,
// so each marker's tables are read into cache once for all of them.
constexpr std::size_t kWordsAtHand = std::size_t{1} << 17;

// Where a stretch of replicates keeps its four sums (see ReplicateArrays).
struct ReplicateSums {
  double* pureNull;
  double* pureAlt;
  double* mixNull;
  double* mixAlt;
};

ReplicateSums sumsOf(ReplicateArrays& arrays) {
  return ReplicateSums{arrays.llrPureNull.data(), arrays.llrPureAlt.data(), arrays.llrMixNull.data(),
                       arrays.llrMixAlt.data()};
}

// The three numbers of one replicate at one marker.
struct ReplicateNumbers {
  double first;
  double second;
  double mixture;
};

// One replicate at one marker the long way: enumeration and fresh logarithms,
// with the tests' own guards. Returns the failed draw (0, 1, 2), or -1.
int replicateTheLongWay(const MarkerDraws& at, std::int32_t k, double weight, const ReplicateNumbers& numbers,
                        const ReplicateSums& sums, std::size_t r, DrawFailure& failure) {
  const MarkerPair& pair = at.pair;
  Genotype g;
  if (!findPure(numbers.first, pair.countsFirst, pair.alleles, pair.nFirst, g, failure)) return 0;
  double pi = pureFirst(pair, g);
  double pj = pureSecond(pair, g);
  if (pj > 0.0) sums.pureNull[r] += logRatio(pi, pj);
  double mix = mixtureOf(pair, g, pi, weight);
  if (mix > 0.0) sums.mixNull[r] += logRatio(pi, mix);

  if (!findPure(numbers.second, pair.countsSecond, pair.alleles, pair.nSecond, g, failure)) return 1;
  pi = pureFirst(pair, g);
  pj = pureSecond(pair, g);
  if (pj > 0.0) sums.pureAlt[r] += logRatio(pi, pj);

  if (!findMixture(numbers.mixture, pair.countsFirst, pair.countsSecond, pair.alleles, k, pair.nFirst, pair.nSecond, g,
                   failure)) {
    return 2;
  }
  pi = pureFirst(pair, g);
  mix = mixtureOf(pair, g, pi, weight);
  if (mix > 0.0) sums.mixAlt[r] += logRatio(pi, mix);
  return -1;
}

// The first failed draw of a stretch of words, by its position in the stream.
struct FirstFailure {
  std::size_t position = SIZE_MAX;
  DrawFailure failure;
  void note(std::size_t at, const DrawFailure& what) {
    if (at < position) {
      position = at;
      failure = what;
    }
  }
};

// The replicates of a stretch at one marker from the tables. Class 0 forms no
// mixture sums: they would never be read. Its third number still draws from
// the first population's enumeration, which can fail.
void markerFromTables(const MarkerDraws& at, bool mixtureClass, const std::int32_t* words, std::size_t stride,
                      std::size_t count, const ReplicateSums& sums, std::size_t firstReplicate, std::size_t wordOffset,
                      FirstFailure& firstFailure) {
  // Locals, which the stores into the sums cannot touch, keep the loop in registers.
  const DrawTable first = at.first;
  const DrawTable second = at.second;
  const DrawTable mixture = at.mixture;
  const double* pureTerm = at.pureTerm;
  const double* mixtureTerm = at.mixtureTerm;
  double* pureNull = sums.pureNull + firstReplicate;
  double* pureAlt = sums.pureAlt + firstReplicate;
  double* mixNull = sums.mixNull + firstReplicate;
  double* mixAlt = sums.mixAlt + firstReplicate;
  for (std::size_t b = 0; b < count; ++b) {
    const std::int32_t* word = words + b * stride + wordOffset;
    const std::size_t position = b * stride + wordOffset;
    double u = uniformFromWord(word[0]);
    std::int64_t t = drawFromTable(first, u);
    if (t < 0) {
      firstFailure.note(position, pureDrawFailure(u, first, at.pair.countsFirst, at.pair.alleles));
      continue;
    }
    pureNull[b] += pureTerm[t];
    if (mixtureClass) mixNull[b] += mixtureTerm[t];

    u = uniformFromWord(word[1]);
    t = drawFromTable(second, u);
    if (t < 0) {
      firstFailure.note(position + 1, pureDrawFailure(u, second, at.pair.countsSecond, at.pair.alleles));
      continue;
    }
    pureAlt[b] += pureTerm[t];

    u = uniformFromWord(word[2]);
    if (mixtureClass) {
      t = drawFromTable(mixture, u);
      if (t >= 0) {
        mixAlt[b] += mixtureTerm[t];
        continue;
      }
    } else if (u < first.total) {
      continue;
    }
    firstFailure.note(position + 2, mixtureDrawFailure(u));
  }
}

// The replicates [first, first + count) of a pair test, from their words in
// stream order: marker by marker, from the tables where a marker has them.
// Fills `firstFailure` with the draw that fails first in stream order.
void replicateStretch(const std::vector<MarkerDraws>& markers, std::int32_t k, const std::int32_t* words,
                      std::size_t first, std::size_t count, const ReplicateSums& sums, FirstFailure& firstFailure) {
  const bool mixtureClass = k >= 1;
  const double weight = mixWeight(k);
  const std::size_t perReplicate = 3 * markers.size();
  for (std::size_t mi = 0; mi < markers.size(); ++mi) {
    const MarkerDraws& at = markers[mi];
    if (at.fast) {
      markerFromTables(at, mixtureClass, words, perReplicate, count, sums, first, 3 * mi, firstFailure);
      continue;
    }
    for (std::size_t b = 0; b < count; ++b) {
      const std::int32_t* word = words + b * perReplicate + 3 * mi;
      const ReplicateNumbers numbers{uniformFromWord(word[0]), uniformFromWord(word[1]), uniformFromWord(word[2])};
      DrawFailure failure;
      const int failedDraw = replicateTheLongWay(at, k, weight, numbers, sums, first + b, failure);
      if (failedDraw >= 0) firstFailure.note(b * perReplicate + 3 * mi + static_cast<std::size_t>(failedDraw), failure);
    }
  }
}

// The powers of a finished pair test, and the critical values they were read at.
TestPowers decidePairTest(const AnalysisSettings& settings, bool mixtureClass, ReplicateArrays& arrays) {
  TestPowers powers;
  if (mixtureClass) {
    powers.mixtureCritical = criticalValueOf(arrays.llrMixNull, settings.alphaDivisor);
    powers.mixture = tailFractionOf(arrays.llrMixAlt, powers.mixtureCritical);
  }
  powers.pureCritical = criticalValueOf(arrays.llrPureNull, settings.alphaDivisor);
  powers.pure = tailFractionOf(arrays.llrPureAlt, powers.pureCritical);
  return powers;
}

// One pair test from its starting state. The words of several replicates are
// drawn first, in stream order, then read marker by marker.
PairTestOutcome runPairTest(const AnalysisSettings& settings, const std::vector<MarkerDraws>& markers, std::int32_t k,
                            UniformRandom rng, ReplicateArrays& arrays, std::vector<std::int32_t>& words) {
  PairTestOutcome outcome;
  const std::size_t replications = static_cast<std::size_t>(settings.replications);
  const std::size_t perReplicate = 3 * markers.size();
  const ReplicateSums sums = sumsOf(arrays);
  clearReplicates(arrays);
  const std::size_t side =
      perReplicate == 0 ? replications : std::clamp<std::size_t>(kWordsAtHand / perReplicate, 1, replications);
  words.resize(side * perReplicate);

  for (std::size_t first = 0; first < replications && perReplicate > 0; first += side) {
    const std::size_t count = std::min(side, replications - first);
    for (std::size_t w = 0; w < count * perReplicate; ++w) words[w] = nextUniformWord(rng);
    FirstFailure firstFailure;
    replicateStretch(markers, k, words.data(), first, count, sums, firstFailure);
    if (firstFailure.position != SIZE_MAX) {
      outcome.failed = true;
      outcome.failure = firstFailure.failure;
      return outcome;
    }
  }
  outcome.powers = decidePairTest(settings, k >= 1, arrays);
  return outcome;
}

// What a worker reuses from one pair to the next.
struct PairScratch {
  PairTables pair;
  ReplicateArrays arrays;
  std::vector<MarkerDraws> markers;
  std::vector<std::int32_t> words;
};

// All classes of the pair (first, second), each from its own starting state;
// stops at the first failed test, as the run would.
void runPairTests(const AnalysisSettings& settings, const GenotypeData& data, const PopulationCounts& counts,
                  const PopulationTables& tables, std::int32_t first, std::int32_t second, const UniformRandom* starts,
                  PairTestOutcome* outcomes, PairScratch& scratch) {
  if (scratch.arrays.llrPureNull.size() != static_cast<std::size_t>(settings.replications)) {
    allocateReplicateArrays(scratch.arrays, settings.replications);
  }
  for (std::int32_t k = 0; k < settings.generations; ++k) {
    buildPairTables(data, counts, tables, first, second, k, TermGuard::kDivisorPositive, k > 0, scratch.pair);
    scratch.markers.clear();
    for (std::int32_t m = 0; m < data.nMarkers; ++m) {
      if (counts.hasData[popMarker(counts, first, m)] && counts.hasData[popMarker(counts, second, m)]) {
        scratch.markers.push_back(markerDraws(data, counts, tables, scratch.pair, m));
      }
    }
    outcomes[k] = runPairTest(settings, scratch.markers, k, starts[k], scratch.arrays, scratch.words);
    if (outcomes[k].failed) return;
  }
}

// The groups of the pair phase: one per first population, each holding every
// (second population, class) test of it in report order.
struct PairGroups {
  std::int32_t populations = 0;
  std::int32_t classes = 0;
  std::vector<std::unique_ptr<FirstPopulationGroup>> groups;

  std::size_t testIndex(std::int32_t i, std::int32_t j, std::int32_t k) const {
    const std::int32_t slot = j < i ? j : j - 1;
    return static_cast<std::size_t>(slot * classes + k);
  }
};

// Walks the generator through the tests of first population i, keeping the
// state each starts from, and hands one task per second population to the pool.
void preparePairGroup(const AnalysisSettings& settings, const GenotypeData& data, const PopulationCounts& counts,
                      const PopulationTables& tables, std::int32_t i, UniformRandom& rng, PairGroups& all,
                      std::vector<PairScratch>& scratch, TaskPool& pool, TaskBatch& batch) {
  auto state = std::make_unique<FirstPopulationGroup>();
  const auto tests = static_cast<std::size_t>(all.populations - 1) * static_cast<std::size_t>(all.classes);
  state->starts.resize(tests);
  state->outcomes.resize(tests);
  for (std::int32_t j = 0; j < all.populations; ++j) {
    if (j == i) continue;
    const std::uint64_t draws = pairTestDraws(settings, sharedMarkers(data, counts, i, j));
    for (std::int32_t k = 0; k < all.classes; ++k) {
      state->starts[all.testIndex(i, j, k)] = rng;
      advanceUniformRandom(rng, draws);
    }
  }
  FirstPopulationGroup* held = state.get();
  all.groups[static_cast<std::size_t>(i)] = std::move(state);
  for (std::int32_t j = 0; j < all.populations; ++j) {
    if (j == i) continue;
    const std::size_t at = all.testIndex(i, j, 0);
    pool.submit(batch, [&settings, &data, &counts, &tables, &scratch, held, i, j, at](std::int32_t worker) {
      runPairTests(settings, data, counts, tables, i, j, held->starts.data() + at, held->outcomes.data() + at,
                   scratch[static_cast<std::size_t>(worker)]);
    });
  }
}

// Writes the tests of first population i in report order and records their
// powers; stops at a failed test, after its progress line.
PhaseEnd emitPairGroup(const AnalysisSettings& settings, const OutputChannels& out, const GenotypeData& data,
                       const PopulationCounts& counts, std::int32_t i, PairGroups& all, PowerMatrix& power) {
  const FirstPopulationGroup& state = *all.groups[static_cast<std::size_t>(i)];
  for (std::int32_t j = 0; j < all.populations; ++j) {
    if (j == i) continue;
    const std::uint64_t draws = pairTestDraws(settings, sharedMarkers(data, counts, i, j));
    for (std::int32_t k = 0; k < all.classes; ++k) {
      writePairProgress(out, data, i, j, k);
      const PairTestOutcome& outcome = state.outcomes[all.testIndex(i, j, k)];
      if (outcome.failed) return outcome.failure;
      recordTestPowers(power, i, j, k, outcome.powers);
      countNumbersDone(out, draws);
    }
    if (i < j) writeSharedMarkersLine(out, data, counts, i, j);
  }
  all.groups[static_cast<std::size_t>(i)].reset();
  return std::nullopt;
}

}  // namespace

PhaseEnd pairwisePowerAnalysis(const AnalysisSettings& settings, const OutputChannels& out, const GenotypeData& data,
                               const PopulationCounts& counts, PowerMatrix& power, UniformRandom& rng) {
  checkPhasePreconditions(settings, data, power);
  writePairsHeading(out);
  const std::int32_t populations = data.nPopulations;
  const std::int32_t classes = settings.generations > 0 ? settings.generations : 0;
  if (populations < 2 || classes == 0) {
    // No test draws a number; only the markers lines remain.
    for (std::int32_t i = 0; i < populations; ++i) {
      for (std::int32_t j = i + 1; j < populations; ++j) writeSharedMarkersLine(out, data, counts, i, j);
    }
    return std::nullopt;
  }

  // Declared before the pool, so that the workers stop before these go.
  PopulationTables tables;
  PairGroups all{populations, classes,
                 std::vector<std::unique_ptr<FirstPopulationGroup>>(static_cast<std::size_t>(populations))};
  const std::int32_t workers = std::max(settings.threads, 1);
  std::vector<PairScratch> scratch(static_cast<std::size_t>(workers));
  TaskPool pool(workers);
  buildPopulationTables(data, counts, planTables(data, workers, settings.tableMemoryBudget), pool, tables);

  return runPhaseInOrder(
      pool, populations,
      [&](std::int64_t group, TaskBatch& batch) {
        preparePairGroup(settings, data, counts, tables, static_cast<std::int32_t>(group), rng, all, scratch, pool,
                         batch);
      },
      [&](std::int64_t group) {
        return emitPairGroup(settings, out, data, counts, static_cast<std::int32_t>(group), all, power);
      });
}

void writePowerTables(const AnalysisSettings& settings, const OutputChannels& out, const GenotypeData& data,
                      const PowerMatrix& power) {
  writeReport(out, "\n Power of likelihood ratio tests for each pair of populations, significance level = %6.4f",
              settings.alpha);
  for (std::int32_t k = 0; k < settings.generations; ++k) {
    if (k == 0) {
      writeReport(out, "\n\n Generation 0, (no mixture):\n");
    } else {
      writeReport(out, "\n\n Mixture generation %d:\n", k);
    }
    for (std::int32_t p = 0; p < data.nPopulations; ++p) {
      writeReport(out, "\n %5.4s  ", nameOf(data.populationNames, p + 1));
      for (std::int32_t q = 0; q < data.nPopulations; ++q) {
        if (q == p) {
          writeReport(out, "    -    ");
        } else {
          writeReport(out, " %6.4f  ", powerAt(power, p, q, k));
        }
      }
    }
  }
}

}  // namespace ostrel
