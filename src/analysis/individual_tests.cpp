#include "analysis/individual_tests.h"

#include <algorithm>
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

// The tests of one class and a run of members of one sample population: each
// member against every other population, indexed [member][source slot]. Large
// populations are cut into several groups (at most settings.testsPerGroup
// tests each, and at least one member), so that the tests in flight stay few.
struct SampleGroup {
  std::int32_t generationClass = 0;
  std::int32_t sample = 0;
  std::size_t firstMember = 0;
  std::size_t memberCount = 0;
  std::vector<UniformRandom> starts;
  std::vector<IndividualTestOutcome> outcomes;
};

// How many replicate sums a block keeps at hand: the tests of that many members
// advance marker by marker together, so each marker's tables are read into
// cache once for all of them.
constexpr std::size_t kSumsAtHand = std::size_t{1} << 15;

// One test between its start and its decision. Its numbers come from its own
// generator state, marker after marker, exactly as if it ran alone.
struct TestInProgress {
  UniformRandom rng;
  ReplicateArrays arrays;
  double obsPure = 0.0;
  double obsMix = 0.0;
  std::int32_t used = 0;
  bool failed = false;
  DrawFailure failure;
};

// The replicates at one marker from the tables. False when a draw fails.
bool replicatesFromTables(const MarkerDraws& at, bool mixtureClass, std::int32_t replications, TestInProgress& test) {
  // Locals, which the stores into the sums cannot touch, keep the loop in registers.
  UniformRandom rng = test.rng;
  const DrawTable first = at.first;
  const DrawTable second = at.second;
  const DrawTable mixture = at.mixture;
  const double* pureTerm = at.pureTerm;
  const double* mixtureTerm = at.mixtureTerm;
  double* pureNull = test.arrays.llrPureNull.data();
  double* pureAlt = test.arrays.llrPureAlt.data();
  double* mixNull = test.arrays.llrMixNull.data();
  double* mixAlt = test.arrays.llrMixAlt.data();
  for (std::int32_t r = 0; r < replications; ++r) {
    double u = uniformRandom(rng);
    std::int64_t t = drawFromTable(first, u);
    if (t < 0) {
      test.failure = pureDrawFailure(u, first, at.pair.countsFirst, at.pair.alleles);
      return false;
    }
    pureNull[r] += pureTerm[t];
    if (mixtureClass) mixNull[r] += mixtureTerm[t];

    u = uniformRandom(rng);
    t = drawFromTable(second, u);
    if (t < 0) {
      test.failure = pureDrawFailure(u, second, at.pair.countsSecond, at.pair.alleles);
      return false;
    }
    pureAlt[r] += pureTerm[t];

    if (mixtureClass) {
      u = uniformRandom(rng);
      t = drawFromTable(mixture, u);
      if (t < 0) {
        test.failure = mixtureDrawFailure(u);
        return false;
      }
      mixAlt[r] += mixtureTerm[t];
    }
  }
  test.rng = rng;
  return true;
}

// The replicates at one marker the long way: enumeration and fresh logarithms.
bool replicatesTheLongWay(const MarkerDraws& at, std::int32_t s, double weight, std::int32_t replications,
                          TestInProgress& test) {
  const MarkerPair& pair = at.pair;
  const bool mixtureClass = s >= 1;
  ReplicateArrays& arrays = test.arrays;
  for (std::int32_t r = 0; r < replications; ++r) {
    const auto rr = static_cast<std::size_t>(r);
    Genotype x;
    if (!findPure(uniformRandom(test.rng), pair.countsFirst, pair.alleles, pair.nFirst, x, test.failure)) return false;
    double pg = pureFirst(pair, x);
    if (pg > 0.0) {
      arrays.llrPureNull[rr] += logRatio(pg, pureSecond(pair, x));
      if (mixtureClass) arrays.llrMixNull[rr] += logRatio(pg, mixtureOf(pair, x, pg, weight));
    }
    if (!findPure(uniformRandom(test.rng), pair.countsSecond, pair.alleles, pair.nSecond, x, test.failure)) {
      return false;
    }
    pg = pureFirst(pair, x);
    if (pg > 0.0) arrays.llrPureAlt[rr] += logRatio(pg, pureSecond(pair, x));
    if (mixtureClass) {
      if (!findMixture(uniformRandom(test.rng), pair.countsFirst, pair.countsSecond, pair.alleles, s, pair.nFirst,
                       pair.nSecond, x, test.failure)) {
        return false;
      }
      pg = pureFirst(pair, x);
      if (pg > 0.0) arrays.llrMixAlt[rr] += logRatio(pg, mixtureOf(pair, x, pg, weight));
    }
  }
  return true;
}

// The observed genotype's ratios at one marker.
void observe(const MarkerDraws& at, Genotype observed, bool mixtureClass, double weight, TestInProgress& test) {
  // The tables hold genotypes with a <= b; a read genotype keeps the order of
  // its line, and the product in its probability then runs the other way.
  if (at.fast && observed.a <= observed.b) {
    const std::int64_t t = genotypeIndex(observed, at.pair.alleles);
    test.obsPure += static_cast<double>(at.firstLogs[t] - at.secondLogs[t]);
    if (!mixtureClass) return;
    if (at.firstLogs[t] > -HUGE_VALL) {
      test.obsMix += at.mixtureTerm[t];
      return;
    }
  } else {
    test.obsPure += logRatio(pureFirst(at.pair, observed), pureSecond(at.pair, observed));
    if (!mixtureClass) return;
  }
  const double observedG = pureFirst(at.pair, observed);
  test.obsMix += logRatio(observedG, mixtureOf(at.pair, observed, observedG, weight));
}

IndividualTestOutcome decide(const AnalysisSettings& settings, bool mixtureClass, TestInProgress& test) {
  IndividualTestOutcome outcome;
  if (test.failed) {
    outcome.failed = true;
    outcome.failure = test.failure;
    return outcome;
  }
  ReplicateArrays& arrays = test.arrays;
  const double alphaPure = tailFractionOf(arrays.llrPureNull, test.obsPure);
  double alphaMix = 1.0;
  outcome.powers.pure = tailFractionOf(arrays.llrPureAlt, criticalValueOf(arrays.llrPureNull, settings.alphaDivisor));
  if (mixtureClass) {
    alphaMix = tailFractionOf(arrays.llrMixNull, test.obsMix);
    outcome.powers.mixture =
        tailFractionOf(arrays.llrMixAlt, criticalValueOf(arrays.llrMixNull, settings.alphaDivisor));
  }
  IndividualRow& row = outcome.row;
  row.observedRatio = mixtureClass ? test.obsMix : test.obsPure;
  row.alpha = mixtureClass ? alphaMix : alphaPure;
  row.power = mixtureClass ? outcome.powers.mixture : outcome.powers.pure;
  row.markers = test.used;
  row.stars = significanceStarsOf(mixtureClass ? arrays.llrMixNull : arrays.llrPureNull, row.observedRatio);
  return outcome;
}

// What a worker reuses from one block to the next.
struct BlockScratch {
  PairTables pair;
  std::vector<MarkerDraws> markers;
  std::vector<TestInProgress> tests;
};

// Every member of the sample population against one source population. The
// members' tests run side by side, marker after marker, each from its own
// starting state; a failed test stops there, the others go on.
void runSourceBlock(const AnalysisSettings& settings, const GenotypeData& data, const PopulationCounts& counts,
                    const PopulationTables& tables, SampleGroup& group, std::int32_t source, std::size_t slot,
                    std::size_t slots, BlockScratch& scratch) {
  const std::int32_t g = group.sample;
  const std::int32_t s = group.generationClass;
  const bool mixtureClass = s >= 1;
  const double weight = mixWeight(s);
  buildPairTables(data, counts, tables, g, source, s, TermGuard::kFirstPositive, false, scratch.pair);
  std::vector<MarkerDraws>& markers = scratch.markers;
  markers.clear();
  for (std::int32_t m = 0; m < data.nMarkers; ++m) {
    if (counts.hasData[popMarker(counts, g, m)] && counts.hasData[popMarker(counts, source, m)]) {
      markers.push_back(markerDraws(data, counts, tables, scratch.pair, m));
    }
  }
  const std::int32_t* members = counts.popMembers[static_cast<std::size_t>(g)].data() + group.firstMember;
  const std::size_t memberCount = group.memberCount;
  const std::size_t sumsPerTest = 4 * static_cast<std::size_t>(settings.replications);
  const std::size_t side = std::max<std::size_t>(1, std::min(memberCount, kSumsAtHand / sumsPerTest));
  std::vector<TestInProgress>& tests = scratch.tests;
  if (tests.size() < side) tests.resize(side);
  for (TestInProgress& test : tests) {
    if (test.arrays.llrPureNull.size() != static_cast<std::size_t>(settings.replications)) {
      allocateReplicateArrays(test.arrays, settings.replications);
    }
  }

  for (std::size_t first = 0; first < memberCount; first += side) {
    const std::size_t count = std::min(side, memberCount - first);
    for (std::size_t n = 0; n < count; ++n) {
      TestInProgress& test = tests[n];
      test.rng = group.starts[(first + n) * slots + slot];
      clearReplicates(test.arrays);
      test.obsPure = 0.0;
      test.obsMix = 0.0;
      test.used = 0;
      test.failed = false;
    }
    for (const MarkerDraws& at : markers) {
      for (std::size_t n = 0; n < count; ++n) {
        TestInProgress& test = tests[n];
        const std::size_t here = cell(data, members[first + n], at.marker);
        if (test.failed || !data.typed[here]) continue;
        ++test.used;
        observe(at, data.genotype[here], mixtureClass, weight, test);
        const bool drawn = at.fast ? replicatesFromTables(at, mixtureClass, settings.replications, test)
                                   : replicatesTheLongWay(at, s, weight, settings.replications, test);
        test.failed = !drawn;
      }
    }
    for (std::size_t n = 0; n < count; ++n) {
      group.outcomes[(first + n) * slots + slot] = decide(settings, mixtureClass, tests[n]);
    }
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

  // The groups in the order of the report: class, sample population, members.
  const auto slots = static_cast<std::size_t>(populations - 1);
  const std::size_t membersPerGroup =
      std::max<std::size_t>(1, static_cast<std::size_t>(std::max(settings.testsPerGroup, 1)) / std::max<std::size_t>(slots, 1));
  struct GroupPlace {
    std::int32_t generationClass;
    std::int32_t sample;
    std::size_t firstMember;
    std::size_t memberCount;
  };
  std::vector<GroupPlace> places;
  for (std::int32_t s = 0; s < classes; ++s) {
    for (std::int32_t g = 0; g < populations; ++g) {
      const std::size_t size = counts.popMembers[static_cast<std::size_t>(g)].size();
      std::size_t first = 0;
      do {
        const std::size_t count = std::min(membersPerGroup, size - first);
        places.push_back(GroupPlace{s, g, first, count});
        first += count;
      } while (first < size);
    }
  }

  // Declared before the pool, so that the workers stop before these go.
  PopulationTables tables;
  std::vector<std::unique_ptr<SampleGroup>> groups(places.size());
  const std::int32_t workers = std::max(settings.threads, 1);
  std::vector<BlockScratch> scratch(static_cast<std::size_t>(workers));
  TaskPool pool(workers);
  if (populations >= 2) {
    buildPopulationTables(data, counts, planTables(data, workers, settings.tableMemoryBudget), pool, tables);
  }
  const auto slotOf = [](std::int32_t g, std::int32_t gg) { return static_cast<std::size_t>(gg < g ? gg : gg - 1); };

  const auto prepare = [&](std::int64_t index, TaskBatch& batch) {
    const GroupPlace& place = places[static_cast<std::size_t>(index)];
    auto state = std::make_unique<SampleGroup>();
    state->generationClass = place.generationClass;
    state->sample = place.sample;
    state->firstMember = place.firstMember;
    state->memberCount = place.memberCount;
    const std::int32_t s = place.generationClass;
    const std::int32_t g = place.sample;
    const std::int32_t* members = counts.popMembers[static_cast<std::size_t>(g)].data() + place.firstMember;
    state->starts.resize(place.memberCount * slots);
    state->outcomes.resize(place.memberCount * slots);
    for (std::size_t n = 0; n < place.memberCount; ++n) {
      for (std::int32_t gg = 0; gg < populations; ++gg) {
        if (gg == g) continue;
        state->starts[n * slots + slotOf(g, gg)] = rng;
        advanceUniformRandom(rng, individualTestDraws(settings, s, individualTestMarkers(data, counts, members[n], gg)));
      }
    }
    SampleGroup* held = state.get();
    groups[static_cast<std::size_t>(index)] = std::move(state);
    if (place.memberCount == 0) return;
    for (std::int32_t gg = 0; gg < populations; ++gg) {
      if (gg == g) continue;
      const std::size_t slot = slotOf(g, gg);
      pool.submit(batch, [&settings, &data, &counts, &tables, &scratch, held, gg, slot, slots](std::int32_t worker) {
        runSourceBlock(settings, data, counts, tables, *held, gg, slot, slots, scratch[static_cast<std::size_t>(worker)]);
      });
    }
  };

  const auto emit = [&](std::int64_t index) {
    const SampleGroup& state = *groups[static_cast<std::size_t>(index)];
    const std::int32_t s = state.generationClass;
    const std::int32_t g = state.sample;
    if (state.firstMember == 0) writeClassPopulationProgress(out, s, g);
    const std::int32_t* members = counts.popMembers[static_cast<std::size_t>(g)].data() + state.firstMember;
    for (std::size_t n = 0; n < state.memberCount; ++n) {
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

  runGroupsInOrder(pool, static_cast<std::int64_t>(places.size()), 4 * static_cast<std::int64_t>(pool.threads()),
                   prepare, emit);
}

}  // namespace ostrel
