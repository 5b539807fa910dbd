#pragma once
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <deque>

#include "analysis/engine_tuning.h"
#include "analysis/run_answers.h"
#include "analysis/test_outcomes.h"
#include "model/uniform_random.h"
#include "util/task_pool.h"

namespace ostrel {

// On several threads, where the tests are not handed their words
// (handed_words.h), the exact stream is walked twice: this thread walks it
// for the states the tasks start from, and the tasks walk it again as they
// draw. A group this thread runs itself, drawing as it walks, is walked once.
// So this thread keeps a core of its own, walks ahead of the pool, and runs
// the rest of a phase itself from the moment the pool's backlog would keep
// every worker busy at least as long as that rest takes this thread. A worker
// takes about 8/7 the time of this thread for a number (eHGDP, both phases:
// the tables of each block are built anew), so the backlog needs only 7/8 of
// the rest per worker.
struct StreamBacklog {
  WalkerRuns walkerRuns = WalkerRuns::kTheRest;
  std::int32_t poolWorkers = 1;
  std::uint64_t handedOut = 0;             // numbers of the tasks given to the pool
  std::atomic<std::uint64_t> consumed{0};  // numbers of the tasks it has finished
};

// Whether this thread runs the group that begins `remaining` numbers before
// the phase's end itself.
inline bool runsTheRestHere(const StreamBacklog& backlog, std::uint64_t remaining) {
  if (backlog.walkerRuns != WalkerRuns::kTheRest) return backlog.walkerRuns == WalkerRuns::kEveryGroup;
  const std::uint64_t waiting = backlog.handedOut - backlog.consumed.load(std::memory_order_relaxed);
  return 8 * waiting >= 7 * remaining * static_cast<std::uint64_t>(backlog.poolWorkers);
}

// Whether the exact stream's walk may run through a whole phase ahead of the
// pool: the states it keeps for the phase's `tests` fit the states budget.
// Otherwise it runs at most a few groups ahead, sharing the cores with the pool.
inline bool walkRunsAhead(const RunAnswers& answers, const EngineTuning& tuning, std::size_t tests) {
  const auto budget = static_cast<std::size_t>(std::max<std::int64_t>(tuning.statesBudget, 0));
  return answers.streams == RandomStreams::kExact && tuning.threads >= 2 && tests <= budget / sizeof(UniformRandom);
}

// The pool's workers in a phase: a walk that runs ahead takes a core of its own.
inline std::int32_t phasePoolWorkers(const EngineTuning& tuning, bool runsAhead) {
  const std::int32_t threads = std::max(tuning.threads, 1);
  return runsAhead ? threads - 1 : threads;
}

// Runs a phase's tests in groups, in parallel, with the output of the plain
// order. This thread prepares the groups one after another: it walks the
// generator through each test, keeping the state every test starts from, and
// hands the group's tasks to the pool (or, walking the generator once, runs
// the tests itself: on one thread, and at the end of a phase on several).
// Each group is emitted once its tasks are done, strictly in order, as soon
// as the groups before it are; at most `window` groups are prepared ahead.
// `prepare(group, batch)` submits the group's tasks under `batch`;
// `emit(group)` writes its results and returns false to end the phase there.
// Returns false when an emit ended it; the pool is stopped then (tasks not yet
// started are dropped, running ones finish) and cannot be used again.
template <typename Prepare, typename Emit>
bool runGroupsInOrder(TaskPool& pool, std::int64_t groups, std::int64_t window, Prepare prepare, Emit emit) {
  std::deque<TaskBatch> inFlight;  // references stay valid as the ends change
  std::int64_t prepared = 0;
  std::int64_t next = 0;
  const auto emitNext = [&] {
    pool.wait(inFlight.front());
    if (!emit(next)) {
      pool.stop();  // before the batches the running tasks count down go
      return false;
    }
    inFlight.pop_front();
    ++next;
    return true;
  };
  try {
    while (next < groups) {
      if (prepared < groups && prepared - next < window) {
        inFlight.emplace_back();
        prepare(prepared, inFlight.back());
        ++prepared;
        // Groups done by now are written at once: the report keeps pace with
        // the pool even while this thread walks far ahead.
        while (next < prepared && pool.finished(inFlight.front())) {
          if (!emitNext()) return false;
        }
      } else if (!emitNext()) {
        return false;
      }
    }
  } catch (...) {
    pool.stop();
    throw;
  }
  return true;
}

// The skeleton both phases share: prepare, emit in order, stop at the first
// failed draw. `emitGroup(group)` writes a group and returns how it ended.
template <typename Prepare, typename Emit>
PhaseEnd runPhaseInOrder(TaskPool& pool, std::int64_t groups, std::int64_t window, Prepare prepare, Emit emitGroup) {
  PhaseEnd end;
  runGroupsInOrder(pool, groups, window, prepare, [&](std::int64_t group) {
    end = emitGroup(group);
    return !end.has_value();
  });
  return end;
}

}  // namespace ostrel
