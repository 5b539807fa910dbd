#pragma once
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <deque>

#include "analysis/test_outcomes.h"
#include "util/task_pool.h"

namespace ostrel {

// Runs a phase's tests in groups, in parallel, with the output of the plain
// order. This thread prepares the groups one after another, walking the
// exact stream through each as stream_walk.h's rule says, and hands the
// group's tasks to the pool (or runs the tests itself).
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
