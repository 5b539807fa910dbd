#include "analysis/analytic_figures.h"

#include <cmath>
#include <map>
#include <memory>
#include <utility>

#include "analysis/new_individual_power.h"
#include "analytic/block_saddlepoint.h"
#include "analytic/ratio_laws.h"
#include "analytic/tail_distribution.h"

namespace ostrel {
namespace {

// Laws held by the cache of one block only up to this many markers: a
// distribution over thousands of SNPs weighs megabytes, and there the
// individuals' marker sets rarely coincide anyway.
constexpr std::size_t kCachedMarkersLimit = 2000;
// The most exact sums the cache of one block holds in all: an exact distribution of
// kExactProductLimit sums weighs some 110 MB, and members typed at different markers
// would otherwise each keep one.
constexpr std::size_t kCachedSumsLimit = kExactProductLimit;
// Blocks of at least this many markers find their members' figures from the
// block's expanded cumulants (block_saddlepoint.h): there the members' laws
// differ from the block's at a few markers each, and a search over every marker
// of every member would cost data x members.
constexpr std::size_t kSeriesMarkers = 1000;
// A sum over more markers of two or more outcomes than this lies beyond the
// exact enumeration's reach (2^21 sums).
constexpr std::size_t kBeyondExactMarkers = 21;

TailMethod worse(TailMethod a, TailMethod b) {
  return a == TailMethod::kSaddlepoint || b == TailMethod::kSaddlepoint ? TailMethod::kSaddlepoint : TailMethod::kExact;
}

// What a test's null and alternative give apart from its observed ratio.
struct PreparedTest {
  TailDistribution null;
  QuantileValue critical;
  TailProbability power;
};

// Where the saddlepoint searches of a test start: the roots found for a nearly
// equal law, or the normal approximation's.
struct SearchStarts {
  SaddlepointStart critical;  // t of the critical value under the null
  SaddlepointStart power;     // t of the critical value under the alternative
};

PreparedTest prepare(TailDistribution null, const TailDistribution& alternative, std::int32_t alphaDivisor,
                     const SearchStarts& starts) {
  PreparedTest prepared;
  prepared.null = std::move(null);
  prepared.critical = quantile(prepared.null, 1.0 / static_cast<double>(alphaDivisor), starts.critical);
  prepared.power = lowerTail(alternative, prepared.critical.value, starts.power);
  prepared.power.method = worse(prepared.power.method, prepared.critical.method);
  return prepared;
}

PreparedTest prepare(const TestLaws& laws, std::int32_t alphaDivisor, const SearchStarts& starts) {
  return prepare(tailDistribution(laws.null), tailDistribution(laws.alternative), alphaDivisor, starts);
}

// What every task reads.
struct RunView {
  const GenotypeData& data;
  const PopulationCounts& counts;
  const TestSchedule& schedule;
  const IndividualResults& rows;
  const std::vector<std::vector<std::int32_t>>& untyped;  // per individual, the markers it lacks, ascending
};

struct Task {
  bool pair = true;
  std::int32_t generationClass = 0;  // individual blocks only
  std::int32_t first = 0;
  std::int32_t second = 0;
};

// The markers both populations have data at.
std::vector<std::int32_t> sharedMarkers(const RunView& input, std::int32_t first, std::int32_t second) {
  std::vector<std::int32_t> shared;
  for (std::int32_t m = 0; m < input.data.nMarkers; ++m) {
    if (input.counts.hasData[popMarker(input.counts, first, m)] != 0 &&
        input.counts.hasData[popMarker(input.counts, second, m)] != 0) {
      shared.push_back(m);
    }
  }
  return shared;
}

bool runSeriesPair(const RunView& input, const Task& task, std::int32_t k, RatioKind kind,
                   const std::vector<std::int32_t>& shared, std::int32_t alphaDivisor, AnalyticPowerCell& cell);

void runPairTask(const RunView& input, const Task& task, std::int32_t classes, std::int32_t alphaDivisor,
                 AnalyticFigures& figures) {
  PowerMatrix layout;
  layout.nPopulations = input.data.nPopulations;
  layout.generationClasses = classes;
  const std::vector<std::int32_t> shared = sharedMarkers(input, task.first, task.second);
  for (std::int32_t k = 0; k < classes; ++k) {
    // Class 0 holds the pure test; the classes above, the mixture test of their class.
    const RatioKind kind = k >= 1 ? RatioKind::kMixture : RatioKind::kPure;
    AnalyticPowerCell& cell = figures.cells[powerCell(layout, task.first, task.second, k)];
    if (shared.size() < kSeriesMarkers || !runSeriesPair(input, task, k, kind, shared, alphaDivisor, cell)) {
      const TestLaws laws = pairTestLaws(input.data, input.counts, task.first, task.second, k, kind);
      const PreparedTest prepared = prepare(laws, alphaDivisor, SearchStarts{});
      cell.critical = prepared.critical.value;
      cell.power = prepared.power.lower;
      cell.method = prepared.power.method;
    }
    cell.powerNew = newPairPower(input.data, input.counts, task.first, task.second, k, shared, cell.critical);
  }
}

// The laws of an individual's test: those of the block at the markers it is typed at. A
// marker's law depends on the marker alone, so these are the laws individualTestLaws builds,
// found once per block rather than once per member.
// The laws are assigned in place, so that the outcome vectors of the previous member are
// reused rather than freed and allocated again, marker after marker.
void individualLaws(const GenotypeData& data, const TestLaws& block, std::int32_t individual, TestLaws& laws) {
  laws.markers.clear();
  std::size_t n = 0;
  for (std::size_t at = 0; at < block.markers.size(); ++at) {
    if (!isTyped(data, individual, block.markers[at])) continue;
    laws.markers.push_back(block.markers[at]);
    if (n == laws.null.size()) {
      laws.null.push_back(block.null[at]);
      laws.alternative.push_back(block.alternative[at]);
    } else {
      laws.null[n] = block.null[at];
      laws.alternative[n] = block.alternative[at];
    }
    ++n;
  }
  laws.null.resize(n);
  laws.alternative.resize(n);
}

// A block's laws prepared once for the saddlepoints of its members.
struct BlockParts {
  SaddlepointParts null;
  SaddlepointParts alternative;
};

// Whether the laws at `kept` (positions in `laws`) can form more sums than
// the exact enumeration takes on: exactSupportLimit of them is 0.
bool beyondExactReach(const std::vector<MarkerLaw>& laws, const std::vector<std::size_t>& kept) {
  std::size_t sums = 1;
  for (const std::size_t at : kept) {
    const std::size_t outcomes = laws[at].outcomes.size();
    if (outcomes > kExactProductLimit / sums) return true;
    sums *= outcomes;
  }
  return false;
}

// The starts for the members of a block: the roots of the block's laws over
// every marker it shares, which a member lacks only about 1 % of. Every thread
// and every shard finds them alike from the data, so the members' figures do
// not depend on how the work was split or ordered. None where the members are
// enumerated exactly.
SearchStarts blockStarts(const TestLaws& block, const BlockParts& parts, std::int32_t alphaDivisor) {
  SearchStarts starts;
  std::vector<std::size_t> all(block.markers.size());
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
  if (all.empty() || !beyondExactReach(block.null, all)) return starts;
  const SaddlepointLaw null = saddlepointLaw(parts.null, all);
  const SaddlepointQuantile critical = saddlepointQuantileRoot(null, 1.0 / static_cast<double>(alphaDivisor));
  if (std::isfinite(critical.t)) starts.critical = SaddlepointStart{critical.t, centredCumulants(null, critical.t)};
  const SaddlepointLaw alternative = saddlepointLaw(parts.alternative, all);
  if (alternative.minSum < critical.value && critical.value < alternative.maxSum) {
    const double t = solveSaddlepoint(alternative, critical.value);
    starts.power = SaddlepointStart{t, centredCumulants(alternative, t)};
  }
  return starts;
}

// A block's start for a member lacking the markers `missing`: the member's
// centred cumulants are the block's less those of the markers it lacks.
SaddlepointStart memberStart(const SaddlepointStart& block, const SaddlepointParts& parts,
                             const std::vector<std::size_t>& missing) {
  if (!block.at || missing.empty()) return block;
  const CentredCumulants lacking = centredCumulants(saddlepointLaw(parts, missing), block.t);
  const CentredCumulants& whole = *block.at;
  return SaddlepointStart{block.t, CentredCumulants{whole.k0 - lacking.k0, whole.k1 - lacking.k1, whole.k2 - lacking.k2,
                                                    whole.k3 - lacking.k3}};
}

std::size_t variableMarkers(const SaddlepointParts& parts, std::span<const std::size_t> positions) {
  std::size_t variable = 0;
  for (const std::size_t i : positions) variable += parts.markers[i].outcomes.from != parts.markers[i].outcomes.to;
  return variable;
}

std::size_t variableMarkers(const SaddlepointParts& parts) {
  std::size_t variable = 0;
  for (const SaddlepointParts::Marker& m : parts.markers) variable += m.outcomes.from != m.outcomes.to;
  return variable;
}

// A test of many markers from its block's expanded cumulants: the critical value, the power
// there, and the saddlepoint roots of both (to start the members' searches).
struct SeriesTest {
  double critical = 0.0;
  TailProbability power;
  SearchStarts roots;
};

SeriesTest seriesTest(BlockSaddlepoint& null, BlockSaddlepoint& alternative, std::int32_t alphaDivisor,
                      const SearchStarts& starts, MemberSaddlepoint& nullMember, MemberSaddlepoint& alternativeMember) {
  const CumulantsAt nullAt = [&null, &nullMember](double t) { return memberCumulants(null, nullMember, t); };
  const CumulantsAt alternativeAt = [&alternative, &alternativeMember](double t) {
    return memberCumulants(alternative, alternativeMember, t);
  };
  SeriesTest test;
  const SaddlepointLaw& nullLaw = nullMember.law;
  const SaddlepointQuantile critical = saddlepointQuantileRoot(nullLaw, nullAt, 1.0 / static_cast<double>(alphaDivisor),
                                                               SaddlepointStart{starts.critical.t, {}});
  test.critical = critical.value;
  test.roots.critical.t = critical.t;
  const SaddlepointLaw& alternativeLaw = alternativeMember.law;
  // Both laws weigh the same terms ln P0 - ln P1, so the alternative's K is the null's
  // shifted by one, K1(t) = K0(t - 1): its root at the critical value lies next to one plus
  // the null's, where a search from the normal approximation would first expand K far off.
  const double powerStart = std::isfinite(starts.power.t) ? starts.power.t
                            : std::isfinite(critical.t)   ? 1.0 + critical.t
                                                          : kNoStart;
  test.power = saddlepointLowerTail(alternativeLaw, alternativeAt, critical.value, SaddlepointStart{powerStart, {}});
  if (alternativeLaw.minSum < critical.value && critical.value < alternativeLaw.maxSum) {
    test.roots.power.t =
        solveSaddlepoint(alternativeLaw, alternativeAt, critical.value, SaddlepointStart{powerStart, {}});
  }
  // The edges of the support are attainable sums, found exactly.
  if (critical.value != nullLaw.minSum && critical.value != nullLaw.maxSum)
    test.power.method = TailMethod::kSaddlepoint;
  return test;
}

// The members' figures of a block of many markers, from its expanded
// cumulants; false, leaving the figures to the general path, where a member's
// sum could be enumerated exactly.
bool runSeriesBlock(const RunView& input, const Task& task, const std::vector<std::int32_t>& shared,
                    std::int32_t alphaDivisor, AnalyticFigures& figures) {
  const TestSchedule& schedule = input.schedule;
  const std::vector<std::int32_t>& members = input.counts.popMembers[static_cast<std::size_t>(task.first)];
  const RatioKind kind = task.generationClass >= 1 ? RatioKind::kMixture : RatioKind::kPure;
  const TestParts parts = approximateTestParts(input.data, input.counts, task.first, task.second, task.generationClass,
                                               kind, LawGuard::kFirstPositive, shared);
  std::vector<std::int64_t> position(static_cast<std::size_t>(input.data.nMarkers), -1);
  for (std::size_t at = 0; at < shared.size(); ++at) {
    position[static_cast<std::size_t>(shared[at])] = static_cast<std::int64_t>(at);
  }
  std::vector<std::vector<std::size_t>> missingOf(members.size());
  const std::size_t allVariableNull = variableMarkers(parts.null);
  const std::size_t allVariableAlternative = variableMarkers(parts.alternative);
  for (std::size_t n = 0; n < members.size(); ++n) {
    for (const std::int32_t m : input.untyped[static_cast<std::size_t>(members[n])]) {
      const std::int64_t at = position[static_cast<std::size_t>(m)];
      if (at >= 0) missingOf[n].push_back(static_cast<std::size_t>(at));
    }
    if (allVariableNull - variableMarkers(parts.null, missingOf[n]) <= kBeyondExactMarkers ||
        allVariableAlternative - variableMarkers(parts.alternative, missingOf[n]) <= kBeyondExactMarkers) {
      return false;
    }
  }
  BlockSaddlepoint nullBlock = blockSaddlepoint(parts.null);
  BlockSaddlepoint alternativeBlock = blockSaddlepoint(parts.alternative);
  MemberSaddlepoint nullMember;
  MemberSaddlepoint alternativeMember;
  // The block's own roots first, where the members' lie near: every thread finds them alike.
  setMember(nullBlock, {}, nullMember);
  setMember(alternativeBlock, {}, alternativeMember);
  const SearchStarts starts =
      seriesTest(nullBlock, alternativeBlock, alphaDivisor, SearchStarts{}, nullMember, alternativeMember).roots;
  const CumulantsAt nullAt = [&nullBlock, &nullMember](double t) { return memberCumulants(nullBlock, nullMember, t); };
  const std::unique_ptr<NewSeriesBlock> newSeries =
      newSeriesBlock(input.data, input.counts, task.first, task.second, task.generationClass, shared);
  for (std::size_t n = 0; n < members.size(); ++n) {
    const std::size_t row =
        individualTestIndex(schedule, task.generationClass, task.first, n, task.second) - schedule.firstIndividualTest;
    setMember(nullBlock, missingOf[n], nullMember);
    setMember(alternativeBlock, missingOf[n], alternativeMember);
    const SeriesTest test =
        seriesTest(nullBlock, alternativeBlock, alphaDivisor, starts, nullMember, alternativeMember);
    const TailProbability alpha = saddlepointLowerTail(nullMember.law, nullAt, input.rows[row].row.observedRatio);
    AnalyticRowFigures& out = figures.rows[row];
    out.pValue = alpha.lower;
    out.logPValue = alpha.logLower;
    out.power = test.power.lower;
    out.powerNew = newSeriesPower(*newSeries, missingOf[n], test.critical);
    out.method = worse(alpha.method, test.power.method);
  }
  return true;
}

// A pair test of many markers from its expanded cumulants; false where the
// exact enumeration could reach it.
bool runSeriesPair(const RunView& input, const Task& task, std::int32_t k, RatioKind kind,
                   const std::vector<std::int32_t>& shared, std::int32_t alphaDivisor, AnalyticPowerCell& cell) {
  const TestParts parts = approximateTestParts(input.data, input.counts, task.first, task.second, k, kind,
                                               LawGuard::kDivisorPositive, shared);
  if (variableMarkers(parts.null) <= kBeyondExactMarkers || variableMarkers(parts.alternative) <= kBeyondExactMarkers) {
    return false;
  }
  BlockSaddlepoint null = blockSaddlepoint(parts.null);
  BlockSaddlepoint alternative = blockSaddlepoint(parts.alternative);
  MemberSaddlepoint nullWhole;
  MemberSaddlepoint alternativeWhole;
  setMember(null, {}, nullWhole);
  setMember(alternative, {}, alternativeWhole);
  const SeriesTest test = seriesTest(null, alternative, alphaDivisor, SearchStarts{}, nullWhole, alternativeWhole);
  cell.critical = test.critical;
  cell.power = test.power.lower;
  cell.method = test.power.method;
  return true;
}

void runIndividualBlock(const RunView& input, const Task& task, std::int32_t alphaDivisor, AnalyticFigures& figures) {
  const TestSchedule& schedule = input.schedule;
  std::map<std::vector<std::int32_t>, PreparedTest> cache;
  std::size_t cachedSums = 0;
  const std::vector<std::int32_t>& members = input.counts.popMembers[static_cast<std::size_t>(task.first)];
  const RatioKind kind = task.generationClass >= 1 ? RatioKind::kMixture : RatioKind::kPure;
  const std::vector<std::int32_t> shared = sharedMarkers(input, task.first, task.second);
  if (shared.size() >= kSeriesMarkers && runSeriesBlock(input, task, shared, alphaDivisor, figures)) return;
  const TestLaws block = testLaws(input.data, input.counts, task.first, task.second, task.generationClass, kind,
                                  LawGuard::kFirstPositive, shared);
  const BlockParts parts{saddlepointParts(block.null), saddlepointParts(block.alternative)};
  const SearchStarts starts = blockStarts(block, parts, alphaDivisor);
  NewPowerBlock newBlock =
      newPowerBlock(input.data, input.counts, task.first, task.second, task.generationClass, shared);
  TestLaws laws;
  std::vector<std::int32_t> markers;
  std::vector<std::size_t> kept;
  std::vector<std::size_t> missing;
  for (std::size_t n = 0; n < members.size(); ++n) {
    const std::size_t row =
        individualTestIndex(schedule, task.generationClass, task.first, n, task.second) - schedule.firstIndividualTest;
    markers.clear();
    kept.clear();
    missing.clear();
    for (std::size_t at = 0; at < block.markers.size(); ++at) {
      if (!isTyped(input.data, members[n], block.markers[at])) {
        missing.push_back(at);
        continue;
      }
      markers.push_back(block.markers[at]);
      kept.push_back(at);
    }
    PreparedTest fresh;
    const PreparedTest* prepared = nullptr;
    if (const auto hit = cache.find(markers); hit != cache.end()) {
      prepared = &hit->second;
    } else {
      const SearchStarts member{memberStart(starts.critical, parts.null, missing),
                                memberStart(starts.power, parts.alternative, missing)};
      if (beyondExactReach(block.null, kept) && beyondExactReach(block.alternative, kept)) {
        // What tailDistribution would find, without copying the member's laws.
        TailDistribution null;
        null.saddlepoint = saddlepointLaw(parts.null, kept);
        TailDistribution alternative;
        alternative.saddlepoint = saddlepointLaw(parts.alternative, kept);
        fresh = prepare(std::move(null), alternative, alphaDivisor, member);
      } else {
        individualLaws(input.data, block, members[n], laws);
        fresh = prepare(laws, alphaDivisor, member);
      }
      const std::size_t sums = fresh.null.exact ? fresh.null.exact->values.size() : 0;
      if (markers.size() <= kCachedMarkersLimit && cachedSums + sums <= kCachedSumsLimit) {
        cachedSums += sums;
        prepared = &cache.emplace(markers, std::move(fresh)).first->second;
      } else {
        prepared = &fresh;
      }
    }
    const TailProbability alpha = lowerTail(prepared->null, input.rows[row].row.observedRatio);
    AnalyticRowFigures& out = figures.rows[row];
    out.pValue = alpha.lower;
    out.logPValue = alpha.logLower;
    out.power = prepared->power.lower;
    out.powerNew = newIndividualPower(newBlock, members[n], prepared->critical.value);
    out.method = worse(alpha.method, prepared->power.method);
  }
}

}  // namespace

AnalyticFigures analyticFigures(const GenotypeData& data, const PopulationCounts& counts, const TestSchedule& schedule,
                                const IndividualResults& rows, std::int32_t alphaDivisor, TaskPool& pool) {
  const std::int32_t populations = data.nPopulations;
  const std::int32_t classes = schedule.classes;
  // The markers each individual lacks, for the blocks of many markers.
  std::vector<std::vector<std::int32_t>> untyped(static_cast<std::size_t>(data.nIndividuals));
  {
    TaskBatch batch;
    for (std::int32_t i = 0; i < data.nIndividuals; ++i) {
      pool.submit(batch, [&data, &untyped, i](std::int32_t) {
        for (std::int32_t m = 0; m < data.nMarkers; ++m) {
          if (!isTyped(data, i, m)) untyped[static_cast<std::size_t>(i)].push_back(m);
        }
      });
    }
    pool.wait(batch);
  }
  const RunView input{data, counts, schedule, rows, untyped};

  AnalyticFigures figures;
  figures.rows.assign(rows.size(), AnalyticRowFigures{});
  figures.cells.assign(
      static_cast<std::size_t>(populations) * static_cast<std::size_t>(populations) * static_cast<std::size_t>(classes),
      AnalyticPowerCell{});
  // Each task writes its own figures only, so the result cannot depend on which thread ran it.
  std::vector<Task> tasks;
  for (std::int32_t p = 0; p < populations; ++p) {
    for (std::int32_t q = 0; q < populations; ++q) {
      if (p != q) tasks.push_back(Task{true, 0, p, q});
    }
  }
  if (!rows.empty() && rows.size() == schedule.tests.size() - schedule.firstIndividualTest) {
    for (std::int32_t s = 0; s < classes; ++s) {
      for (std::int32_t g = 0; g < populations; ++g) {
        for (std::int32_t gg = 0; gg < populations; ++gg) {
          if (g != gg) tasks.push_back(Task{false, s, g, gg});
        }
      }
    }
  }
  TaskBatch batch;
  for (const Task& task : tasks) {
    pool.submit(batch, [&input, &figures, task, classes, alphaDivisor](std::int32_t) {
      if (task.pair) {
        runPairTask(input, task, classes, alphaDivisor, figures);
      } else {
        runIndividualBlock(input, task, alphaDivisor, figures);
      }
    });
  }
  pool.wait(batch);  // rethrows what a task threw
  return figures;
}

}  // namespace ostrel
