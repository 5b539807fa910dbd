#include "analysis/stream_walk.h"

namespace ostrel {
namespace {

// The buffers that may wait for the pool: none, so that nothing is handed
// over, where fewer than two fit the budget: with one, the pool would wait
// while this thread runs a test itself.
std::uint64_t waitingBuffersAllowed(const EngineTuning& tuning, const HandedWords& handed) {
  const auto budget = static_cast<std::uint64_t>(std::max<std::int64_t>(tuning.walk.handedWords, 0));
  const std::uint64_t bufferBytes = std::max<std::uint64_t>(handed.bufferWords, 1) * sizeof(std::int32_t);
  const std::uint64_t buffers = budget / bufferBytes;
  return buffers >= 2 ? buffers : 0;
}

// Whether the group that begins `remaining` numbers before the phase's end
// runs here: the pool's backlog covers the rest (see StreamBacklog).
bool runsTheRestHere(const StreamBacklog& backlog, std::uint64_t remaining) {
  const std::uint64_t waiting = backlog.handedOut - backlog.consumed.load(std::memory_order_relaxed);
  return 8 * waiting >= 7 * remaining * static_cast<std::uint64_t>(backlog.poolWorkers);
}

}  // namespace

NumbersReach howNumbersReach(const EngineTuning& tuning, const StreamWalk& walk, const GroupToWalk& group) {
  if (!group.walkableHere) return NumbersReach::kStateHandedOver;
  if (tuning.threads <= 1 || tuning.walk.walkerRuns == WalkerRuns::kEveryGroup) return NumbersReach::kRunHere;
  const std::uint64_t allowed = waitingBuffersAllowed(tuning, walk.handed);
  if (group.draws > 0 && allowed > 0) {
    const std::uint64_t waiting = walk.handed.handedOut - walk.handed.givenBack.load(std::memory_order_relaxed);
    // No group runs here: the buffers may then exceed the budget.
    if (waiting < allowed || tuning.walk.walkerRuns == WalkerRuns::kNoGroup) return NumbersReach::kWordsHandedOver;
    return NumbersReach::kRunHere;
  }
  if (tuning.walk.walkerRuns == WalkerRuns::kNoGroup) return NumbersReach::kStateHandedOver;
  return runsTheRestHere(walk.backlog, group.remaining) ? NumbersReach::kRunHere : NumbersReach::kStateHandedOver;
}

bool walkRunsAhead(const RunAnswers& answers, const EngineTuning& tuning, std::size_t tests) {
  const auto budget = static_cast<std::size_t>(std::max<std::int64_t>(tuning.walk.states, 0));
  return answers.streams == RandomStreams::kExact && tuning.threads >= 2 && tests <= budget / sizeof(UniformRandom);
}

void beginWalk(StreamWalk& walk, std::size_t bufferWords, std::int32_t poolWorkers) {
  walk.handed.bufferWords = bufferWords;
  walk.backlog.poolWorkers = poolWorkers;
}

WordBuffer handWordsOver(StreamWalk& walk, UniformRandom& rng, std::uint64_t draws) {
  WordBuffer buffer = handOutBuffer(walk.handed, draws);
  walkUniformWordsPastCache(rng, buffer.data(), draws);
  return buffer;
}

void handStatesOver(StreamWalk& walk, UniformRandom& rng, const ScheduledTest* tests, std::size_t count,
                    std::vector<UniformRandom>& starts) {
  starts.resize(count);
  for (std::size_t t = 0; t < count; ++t) {
    starts[t] = rng;
    advanceUniformRandom(rng, tests[t].draws);
    walk.backlog.handedOut += tests[t].draws;
  }
}

}  // namespace ostrel
