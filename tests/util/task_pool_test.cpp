// The worker threads behind the parallel tests: every task runs once, a wait
// covers exactly its batch, an exception reaches the waiting thread, and
// stopping drops what has not started.
#include "util/task_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <numeric>
#include <thread>
#include <vector>

namespace ostrel {
namespace {

TEST(TaskPool, EveryTaskOfABatchHasRunWhenTheWaitReturns) {
  for (const std::int32_t threads : {1, 2, 4}) {
    TaskPool pool(threads);
    std::vector<int> ran(1000, 0);
    TaskBatch batch;
    for (std::size_t n = 0; n < ran.size(); ++n) pool.submit(batch, [&ran, n](std::int32_t) { ++ran[n]; });
    pool.wait(batch);
    for (std::size_t n = 0; n < ran.size(); ++n) ASSERT_EQ(ran[n], 1) << "task " << n << ", threads " << threads;
  }
}

// As many tasks as workers, each held until all have started, must run on all
// the workers at once: they must name every worker, each once. A pool that
// named one worker for every task, or the same one twice, fails here.
TEST(TaskPool, EachTaskLearnsWhichWorkerRunsIt) {
  for (const std::int32_t threads : {1, 3, 4}) {
    TaskPool pool(threads);
    std::mutex seenLock;
    std::condition_variable allStarted;
    std::vector<std::int32_t> seen;
    TaskBatch batch;
    for (std::int32_t n = 0; n < threads; ++n) {
      pool.submit(batch, [&](std::int32_t worker) {
        std::unique_lock<std::mutex> hold(seenLock);
        seen.push_back(worker);
        allStarted.notify_all();
        // Bounded, so that a pool running fewer tasks at once fails instead of hanging.
        allStarted.wait_for(hold, std::chrono::seconds(10),
                            [&] { return seen.size() == static_cast<std::size_t>(threads); });
      });
    }
    pool.wait(batch);
    std::sort(seen.begin(), seen.end());
    std::vector<std::int32_t> everyWorker(static_cast<std::size_t>(threads));
    std::iota(everyWorker.begin(), everyWorker.end(), 0);
    EXPECT_EQ(seen, everyWorker) << threads << " threads";
  }
}

TEST(TaskPool, ABatchIsDoneWhileALaterOneStillRuns) {
  TaskPool pool(2);
  std::atomic<bool> release{false};
  TaskBatch first;
  TaskBatch second;
  std::atomic<int> done{0};
  pool.submit(first, [&](std::int32_t) { ++done; });
  pool.submit(second, [&](std::int32_t) {
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  pool.wait(first);
  EXPECT_EQ(done, 1);
  EXPECT_TRUE(pool.finished(first));
  EXPECT_FALSE(pool.finished(second));  // held until released
  release = true;
  pool.wait(second);
  EXPECT_TRUE(pool.finished(second));
}

TEST(TaskPool, AnExceptionInATaskIsRethrownByTheWait) {
  TaskPool pool(2);
  TaskBatch batch;
  pool.submit(batch, [](std::int32_t) { throw std::bad_alloc(); });
  EXPECT_THROW(pool.wait(batch), std::bad_alloc);
  EXPECT_TRUE(pool.finished(batch));  // so that the wait it leads to rethrows at once
}

// The first task holds the only worker until stop() has dropped the ten
// queued tasks: their captured token is released when the queue lets go of
// them, which is the signal, so no timing is involved. Should stop() not drop
// them, the wait gives up after ten seconds and the queued tasks run: the test
// fails instead of hanging.
TEST(TaskPool, StopDropsTasksNotStartedAndIsSafeTwice) {
  TaskPool pool(1);
  std::atomic<int> started{0};
  std::atomic<bool> dropped{false};
  TaskBatch batch;
  pool.submit(batch, [&](std::int32_t) {
    ++started;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!dropped && std::chrono::steady_clock::now() < giveUp) std::this_thread::yield();
  });
  {
    const std::shared_ptr<int> token(new int(0), [&dropped](int* value) {
      delete value;
      dropped = true;
    });
    for (int n = 0; n < 10; ++n) pool.submit(batch, [&started, token](std::int32_t) { ++started; });
  }
  while (started == 0) std::this_thread::yield();
  pool.stop();
  EXPECT_TRUE(dropped);
  EXPECT_EQ(started, 1);
  pool.stop();
}

}  // namespace
}  // namespace ostrel
