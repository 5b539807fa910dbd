#include "analysis/pairwise_power.h"

#include <memory>
#include <vector>

#include "analysis/draw_counts.h"
#include "analysis/ordered_groups.h"
#include "analysis/pair_tables.h"
#include "analysis/population_tables.h"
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
  std::vector<UniformRandom> starts;        // [second slot][class]
  std::vector<PairTestOutcome> outcomes;    // [second slot][class]
};

// One replicate at one marker the long way: enumeration and fresh logarithms,
// with the tests' own guards. False when a draw fails.
bool replicateTheLongWay(const MarkerDraws& at, std::int32_t k, double weight, UniformRandom& rng, double sums[4],
                         DrawFailure& failure) {
  const MarkerPair& pair = at.pair;
  Genotype g;
  if (!findPure(uniformRandom(rng), pair.countsFirst, pair.alleles, pair.nFirst, g, failure)) return false;
  double pi = pureFirst(pair, g);
  double pj = pureSecond(pair, g);
  if (pj > 0.0) sums[0] += logRatio(pi, pj);
  double mix = mixtureOf(pair, g, pi, weight);
  if (mix > 0.0) sums[2] += logRatio(pi, mix);

  if (!findPure(uniformRandom(rng), pair.countsSecond, pair.alleles, pair.nSecond, g, failure)) return false;
  pi = pureFirst(pair, g);
  pj = pureSecond(pair, g);
  if (pj > 0.0) sums[1] += logRatio(pi, pj);

  if (!findMixture(uniformRandom(rng), pair.countsFirst, pair.countsSecond, pair.alleles, k, pair.nFirst,
                   pair.nSecond, g, failure)) {
    return false;
  }
  pi = pureFirst(pair, g);
  mix = mixtureOf(pair, g, pi, weight);
  if (mix > 0.0) sums[3] += logRatio(pi, mix);
  return true;
}

// One pair test from its starting state. Class 0 forms no mixture sums: they
// would never be read. Its third number still draws from the first
// population's enumeration, which can fail.
PairTestOutcome runPairTest(const AnalysisSettings& settings, const std::vector<MarkerDraws>& markers, std::int32_t k,
                            UniformRandom rng, ReplicateArrays& arrays) {
  PairTestOutcome outcome;
  const bool mixtureClass = k >= 1;
  const double weight = mixWeight(k);
  for (std::int32_t r = 0; r < settings.replications; ++r) {
    double sums[4] = {0.0, 0.0, 0.0, 0.0};  // pure null, pure alternative, mixture null, mixture alternative
    for (const MarkerDraws& at : markers) {
      if (!at.fast) {
        if (!replicateTheLongWay(at, k, weight, rng, sums, outcome.failure)) {
          outcome.failed = true;
          return outcome;
        }
        continue;
      }
      double u = uniformRandom(rng);
      std::int64_t t = drawFromTable(at.first, u);
      if (t < 0) {
        outcome.failed = true;
        outcome.failure = pureDrawFailure(u, at.first, at.pair.countsFirst, at.pair.alleles);
        return outcome;
      }
      sums[0] += at.pureTerm[t];
      if (mixtureClass) sums[2] += at.mixtureTerm[t];

      u = uniformRandom(rng);
      t = drawFromTable(at.second, u);
      if (t < 0) {
        outcome.failed = true;
        outcome.failure = pureDrawFailure(u, at.second, at.pair.countsSecond, at.pair.alleles);
        return outcome;
      }
      sums[1] += at.pureTerm[t];

      u = uniformRandom(rng);
      t = mixtureClass ? drawFromTable(at.mixture, u) : (u < at.first.cumulative[at.first.genotypes - 1] ? 0 : -1);
      if (t < 0) {
        outcome.failed = true;
        outcome.failure = mixtureDrawFailure(u);
        return outcome;
      }
      if (mixtureClass) sums[3] += at.mixtureTerm[t];
    }
    const auto rr = static_cast<std::size_t>(r);
    arrays.llrPureNull[rr] = sums[0];
    arrays.llrPureAlt[rr] = sums[1];
    arrays.llrMixNull[rr] = sums[2];
    arrays.llrMixAlt[rr] = sums[3];
  }
  if (mixtureClass) {
    outcome.powers.mixture = tailFractionOf(arrays.llrMixAlt, criticalValueOf(arrays.llrMixNull, settings.alphaDivisor));
  }
  outcome.powers.pure = tailFractionOf(arrays.llrPureAlt, criticalValueOf(arrays.llrPureNull, settings.alphaDivisor));
  return outcome;
}

// All classes of the pair (first, second), each from its own starting state;
// stops at the first failed test, as the run would.
void runPairTests(const AnalysisSettings& settings, const GenotypeData& data, const PopulationCounts& counts,
                  const PopulationTables& tables, std::int32_t first, std::int32_t second,
                  const UniformRandom* starts, PairTestOutcome* outcomes) {
  PairTables pair;
  ReplicateArrays arrays;
  allocateReplicateArrays(arrays, settings.replications);
  std::vector<MarkerDraws> markers;
  for (std::int32_t k = 0; k < settings.generations; ++k) {
    buildPairTables(data, counts, tables, first, second, k, TermGuard::kDivisorPositive, k > 0, pair);
    markers.clear();
    for (std::int32_t m = 0; m < data.nMarkers; ++m) {
      if (counts.hasData[popMarker(counts, first, m)] && counts.hasData[popMarker(counts, second, m)]) {
        markers.push_back(markerDraws(data, counts, tables, pair, m));
      }
    }
    outcomes[k] = runPairTest(settings, markers, k, starts[k], arrays);
    if (outcomes[k].failed) return;
  }
}

}  // namespace

void pairwisePowerAnalysis(const AnalysisSettings& settings, const OutputChannels& out, const GenotypeData& data,
                           const PopulationCounts& counts, ReplicateArrays& /*arrays*/, PowerMatrix& power,
                           UniformRandom& rng) {
  writePairsHeading(out);
  const std::int32_t populations = data.nPopulations;
  const std::int32_t classes = settings.generations > 0 ? settings.generations : 0;
  if (populations < 2 || classes == 0) {
    // No test draws a number; only the markers lines remain.
    for (std::int32_t i = 0; i < populations; ++i) {
      for (std::int32_t j = i + 1; j < populations; ++j) writeSharedMarkersLine(out, data, counts, i, j);
    }
    return;
  }

  PopulationTables tables;
  std::vector<std::unique_ptr<FirstPopulationGroup>> groups(static_cast<std::size_t>(populations));
  TaskPool pool(settings.threads);
  buildPopulationTables(data, counts, planTables(data, settings.threads, settings.tableMemoryBudget), pool, tables);
  const auto slotOf = [](std::int32_t i, std::int32_t j) { return j < i ? j : j - 1; };

  const auto prepare = [&](std::int64_t group, TaskBatch& batch) {
    const auto i = static_cast<std::int32_t>(group);
    auto state = std::make_unique<FirstPopulationGroup>();
    const auto tests = static_cast<std::size_t>(populations - 1) * static_cast<std::size_t>(classes);
    state->starts.resize(tests);
    state->outcomes.resize(tests);
    for (std::int32_t j = 0; j < populations; ++j) {
      if (j == i) continue;
      const std::uint64_t draws = pairTestDraws(settings, sharedMarkers(data, counts, i, j));
      for (std::int32_t k = 0; k < classes; ++k) {
        state->starts[static_cast<std::size_t>(slotOf(i, j) * classes + k)] = rng;
        advanceUniformRandom(rng, draws);
      }
    }
    FirstPopulationGroup* held = state.get();
    groups[static_cast<std::size_t>(i)] = std::move(state);
    for (std::int32_t j = 0; j < populations; ++j) {
      if (j == i) continue;
      const auto at = static_cast<std::size_t>(slotOf(i, j) * classes);
      pool.submit(batch, [&settings, &data, &counts, &tables, held, i, j, at] {
        runPairTests(settings, data, counts, tables, i, j, held->starts.data() + at, held->outcomes.data() + at);
      });
    }
  };

  const auto emit = [&](std::int64_t group) {
    const auto i = static_cast<std::int32_t>(group);
    const FirstPopulationGroup& state = *groups[static_cast<std::size_t>(i)];
    for (std::int32_t j = 0; j < populations; ++j) {
      if (j == i) continue;
      for (std::int32_t k = 0; k < classes; ++k) {
        writePairProgress(out, data, i, j, k);
        const PairTestOutcome& outcome = state.outcomes[static_cast<std::size_t>(slotOf(i, j) * classes + k)];
        if (outcome.failed) {
          pool.stop();
          reportDrawFailure(outcome.failure, out.report);
        }
        recordTestPowers(power, i, j, k, outcome.powers);
      }
      if (i < j) writeSharedMarkersLine(out, data, counts, i, j);
    }
    groups[static_cast<std::size_t>(i)].reset();
  };

  runGroupsInOrder(pool, populations, 4 * static_cast<std::int64_t>(pool.threads()), prepare, emit);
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
