#pragma once
#include <cstdint>
#include <deque>

#include "util/task_pool.h"

namespace ostrel {

// Runs a phase's tests in groups, in parallel, with the output of the plain
// order. This thread prepares the groups one after another: it walks the
// generator through each test, keeping the state every test starts from, and
// hands the group's tasks to the pool. Each group is emitted once its tasks
// are done, strictly in order; at most `window` groups are prepared ahead.
// `prepare(group, batch)` submits the group's tasks under `batch`;
// `emit(group)` writes its results.
template <typename Prepare, typename Emit>
void runGroupsInOrder(TaskPool& pool, std::int64_t groups, std::int64_t window, Prepare prepare, Emit emit) {
  std::deque<TaskBatch> inFlight;  // references stay valid as the ends change
  std::int64_t prepared = 0;
  for (std::int64_t next = 0; next < groups; ++next) {
    while (prepared < groups && prepared - next < window) {
      inFlight.emplace_back();
      prepare(prepared, inFlight.back());
      ++prepared;
    }
    pool.wait(inFlight.front());
    emit(next);
    inFlight.pop_front();
  }
}

}  // namespace ostrel
