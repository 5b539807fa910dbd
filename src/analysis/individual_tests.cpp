#include "analysis/individual_tests.h"

#include <cmath>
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

struct IndividualTestOutcome {
  bool failed = false;
  DrawFailure failure;
  TestPowers powers;
  IndividualRow row;
};

// The tests of one class and sample population: every member against every
// other population, indexed [member][source slot].
struct SampleGroup {
  std::int32_t generationClass = 0;
  std::int32_t sample = 0;
  std::vector<UniformRandom> starts;
  std::vector<IndividualTestOutcome> outcomes;
};

// The replicates at one marker from the tables. False when a draw fails.
bool replicatesFromTables(const MarkerDraws& at, bool mixtureClass, std::int32_t replications, UniformRandom& rng,
                          ReplicateArrays& arrays, DrawFailure& failure) {
  double* pureNull = arrays.llrPureNull.data();
  double* pureAlt = arrays.llrPureAlt.data();
  double* mixNull = arrays.llrMixNull.data();
  double* mixAlt = arrays.llrMixAlt.data();
  for (std::int32_t r = 0; r < replications; ++r) {
    double u = uniformRandom(rng);
    std::int64_t t = drawFromTable(at.first, u);
    if (t < 0) {
      failure = pureDrawFailure(u, at.first, at.pair.countsFirst, at.pair.alleles);
      return false;
    }
    pureNull[r] += at.pureTerm[t];
    if (mixtureClass) mixNull[r] += at.mixtureTerm[t];

    u = uniformRandom(rng);
    t = drawFromTable(at.second, u);
    if (t < 0) {
      failure = pureDrawFailure(u, at.second, at.pair.countsSecond, at.pair.alleles);
      return false;
    }
    pureAlt[r] += at.pureTerm[t];

    if (mixtureClass) {
      u = uniformRandom(rng);
      t = drawFromTable(at.mixture, u);
      if (t < 0) {
        failure = mixtureDrawFailure(u);
        return false;
      }
      mixAlt[r] += at.mixtureTerm[t];
    }
  }
  return true;
}

// The replicates at one marker the long way: enumeration and fresh logarithms.
bool replicatesTheLongWay(const MarkerDraws& at, std::int32_t s, double weight, std::int32_t replications,
                          UniformRandom& rng, ReplicateArrays& arrays, DrawFailure& failure) {
  const MarkerPair& pair = at.pair;
  const bool mixtureClass = s >= 1;
  for (std::int32_t r = 0; r < replications; ++r) {
    const auto rr = static_cast<std::size_t>(r);
    Genotype x;
    if (!findPure(uniformRandom(rng), pair.countsFirst, pair.alleles, pair.nFirst, x, failure)) return false;
    double pg = pureFirst(pair, x);
    if (pg > 0.0) {
      arrays.llrPureNull[rr] += logRatio(pg, pureSecond(pair, x));
      if (mixtureClass) arrays.llrMixNull[rr] += logRatio(pg, mixtureOf(pair, x, pg, weight));
    }
    if (!findPure(uniformRandom(rng), pair.countsSecond, pair.alleles, pair.nSecond, x, failure)) return false;
    pg = pureFirst(pair, x);
    if (pg > 0.0) arrays.llrPureAlt[rr] += logRatio(pg, pureSecond(pair, x));
    if (mixtureClass) {
      if (!findMixture(uniformRandom(rng), pair.countsFirst, pair.countsSecond, pair.alleles, s, pair.nFirst,
                       pair.nSecond, x, failure)) {
        return false;
      }
      pg = pureFirst(pair, x);
      if (pg > 0.0) arrays.llrMixAlt[rr] += logRatio(pg, mixtureOf(pair, x, pg, weight));
    }
  }
  return true;
}

IndividualTestOutcome runIndividualTest(const AnalysisSettings& settings, const GenotypeData& data,
                                        const std::vector<MarkerDraws>& markers, std::int32_t s,
                                        std::int32_t individual, UniformRandom rng, ReplicateArrays& arrays) {
  IndividualTestOutcome outcome;
  const bool mixtureClass = s >= 1;
  const double weight = mixWeight(s);
  double obsPure = 0.0;
  double obsMix = 0.0;
  std::int32_t used = 0;
  clearReplicates(arrays);

  for (const MarkerDraws& at : markers) {
    const std::size_t here = cell(data, individual, at.marker);
    if (!data.typed[here]) continue;
    ++used;
    const Genotype observed = data.genotype[here];
    // The tables hold genotypes with a <= b; a read genotype keeps the order of
    // its line, and the product in its probability then runs the other way.
    if (at.fast && observed.a <= observed.b) {
      const std::int64_t t = genotypeIndex(observed, at.pair.alleles);
      obsPure += static_cast<double>(at.firstLogs[t] - at.secondLogs[t]);
      if (mixtureClass) {
        if (at.firstLogs[t] > -HUGE_VALL) {
          obsMix += at.mixtureTerm[t];
        } else {
          const double observedG = pureFirst(at.pair, observed);
          obsMix += logRatio(observedG, mixtureOf(at.pair, observed, observedG, weight));
        }
      }
    } else {
      const double observedG = pureFirst(at.pair, observed);
      obsPure += logRatio(observedG, pureSecond(at.pair, observed));
      if (mixtureClass) obsMix += logRatio(observedG, mixtureOf(at.pair, observed, observedG, weight));
    }

    const bool drawn =
        at.fast ? replicatesFromTables(at, mixtureClass, settings.replications, rng, arrays, outcome.failure)
                : replicatesTheLongWay(at, s, weight, settings.replications, rng, arrays, outcome.failure);
    if (!drawn) {
      outcome.failed = true;
      return outcome;
    }
  }

  double alphaPure = tailFractionOf(arrays.llrPureNull, obsPure);
  double alphaMix = 1.0;
  outcome.powers.pure = tailFractionOf(arrays.llrPureAlt, criticalValueOf(arrays.llrPureNull, settings.alphaDivisor));
  if (mixtureClass) {
    alphaMix = tailFractionOf(arrays.llrMixNull, obsMix);
    outcome.powers.mixture =
        tailFractionOf(arrays.llrMixAlt, criticalValueOf(arrays.llrMixNull, settings.alphaDivisor));
  }
  IndividualRow& row = outcome.row;
  row.observedRatio = mixtureClass ? obsMix : obsPure;
  row.alpha = mixtureClass ? alphaMix : alphaPure;
  row.power = mixtureClass ? outcome.powers.mixture : outcome.powers.pure;
  row.markers = used;
  row.stars = significanceStarsOf(mixtureClass ? arrays.llrMixNull : arrays.llrPureNull, row.observedRatio);
  return outcome;
}

// Every member of the sample population against one source population; each
// test from its own starting state, stopping at the first failed one.
void runSourceBlock(const AnalysisSettings& settings, const GenotypeData& data, const PopulationCounts& counts,
                    const PopulationTables& tables, SampleGroup& group, std::int32_t source, std::size_t slot,
                    std::size_t slots) {
  const std::int32_t g = group.sample;
  PairTables pair;
  buildPairTables(data, counts, tables, g, source, group.generationClass, TermGuard::kFirstPositive, false, pair);
  std::vector<MarkerDraws> markers;
  for (std::int32_t m = 0; m < data.nMarkers; ++m) {
    if (counts.hasData[popMarker(counts, g, m)] && counts.hasData[popMarker(counts, source, m)]) {
      markers.push_back(markerDraws(data, counts, tables, pair, m));
    }
  }
  ReplicateArrays arrays;
  allocateReplicateArrays(arrays, settings.replications);
  const std::vector<std::int32_t>& members = counts.popMembers[static_cast<std::size_t>(g)];
  for (std::size_t n = 0; n < members.size(); ++n) {
    const std::size_t at = n * slots + slot;
    group.outcomes[at] =
        runIndividualTest(settings, data, markers, group.generationClass, members[n], group.starts[at], arrays);
    if (group.outcomes[at].failed) return;
  }
}

}  // namespace

void individualAncestryTests(const AnalysisSettings& settings, const OutputChannels& out, const GenotypeData& data,
                             const PopulationCounts& counts, ReplicateArrays& /*arrays*/, PowerMatrix& power,
                             UniformRandom& rng) {
  writeIndividualHeading(out);
  const std::int32_t populations = data.nPopulations;
  const std::int32_t classes = settings.generations > 0 ? settings.generations : 0;
  if (classes == 0 || populations == 0) return;

  PopulationTables tables;
  const auto groupCount = static_cast<std::size_t>(classes) * static_cast<std::size_t>(populations);
  std::vector<std::unique_ptr<SampleGroup>> groups(groupCount);
  TaskPool pool(settings.threads);
  if (populations >= 2) buildPopulationTables(data, counts, planTables(data, settings.threads, settings.tableMemoryBudget), pool, tables);
  const auto slots = static_cast<std::size_t>(populations - 1);
  const auto slotOf = [](std::int32_t g, std::int32_t gg) { return static_cast<std::size_t>(gg < g ? gg : gg - 1); };

  const auto prepare = [&](std::int64_t index, TaskBatch& batch) {
    auto state = std::make_unique<SampleGroup>();
    state->generationClass = static_cast<std::int32_t>(index / populations);
    state->sample = static_cast<std::int32_t>(index % populations);
    const std::int32_t s = state->generationClass;
    const std::int32_t g = state->sample;
    const std::vector<std::int32_t>& members = counts.popMembers[static_cast<std::size_t>(g)];
    state->starts.resize(members.size() * slots);
    state->outcomes.resize(members.size() * slots);
    for (std::size_t n = 0; n < members.size(); ++n) {
      for (std::int32_t gg = 0; gg < populations; ++gg) {
        if (gg == g) continue;
        state->starts[n * slots + slotOf(g, gg)] = rng;
        advanceUniformRandom(rng, individualTestDraws(settings, s, individualTestMarkers(data, counts, members[n], gg)));
      }
    }
    SampleGroup* held = state.get();
    groups[static_cast<std::size_t>(index)] = std::move(state);
    if (members.empty()) return;
    for (std::int32_t gg = 0; gg < populations; ++gg) {
      if (gg == g) continue;
      const std::size_t slot = slotOf(g, gg);
      pool.submit(batch, [&settings, &data, &counts, &tables, held, gg, slot, slots] {
        runSourceBlock(settings, data, counts, tables, *held, gg, slot, slots);
      });
    }
  };

  const auto emit = [&](std::int64_t index) {
    const SampleGroup& state = *groups[static_cast<std::size_t>(index)];
    const std::int32_t s = state.generationClass;
    const std::int32_t g = state.sample;
    writeClassPopulationProgress(out, s, g);
    const std::vector<std::int32_t>& members = counts.popMembers[static_cast<std::size_t>(g)];
    for (std::size_t n = 0; n < members.size(); ++n) {
      writeIndividualStart(out, data, members[n]);
      for (std::int32_t gg = 0; gg < populations; ++gg) {
        if (gg == g) continue;
        const IndividualTestOutcome& outcome = state.outcomes[n * slots + slotOf(g, gg)];
        if (outcome.failed) {
          pool.stop();
          reportDrawFailure(outcome.failure, out.report);
        }
        recordTestPowers(power, g, gg, s, outcome.powers);
        writeIndividualRow(out, data, IndividualTest{s, g, members[n], gg}, outcome.row);
      }
    }
    groups[static_cast<std::size_t>(index)].reset();
  };

  runGroupsInOrder(pool, static_cast<std::int64_t>(groupCount), 4 * static_cast<std::int64_t>(pool.threads()),
                   prepare, emit);
}

}  // namespace ostrel
