// The worker threads behind the parallel tests: every task runs once, a wait
// covers exactly its batch, an exception reaches the waiting thread, and
// stopping drops what has not started.
#include "util/task_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <new>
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

TEST(TaskPool, EachTaskLearnsWhichWorkerRunsIt) {
  TaskPool pool(3);
  std::atomic<int> outOfRange{0};
  TaskBatch batch;
  for (int n = 0; n < 300; ++n) {
    pool.submit(batch, [&](std::int32_t worker) {
      if (worker < 0 || worker >= 3) ++outOfRange;
    });
  }
  pool.wait(batch);
  EXPECT_EQ(outOfRange, 0);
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
  release = true;
  pool.wait(second);
}

TEST(TaskPool, AnExceptionInATaskIsRethrownByTheWait) {
  TaskPool pool(2);
  TaskBatch batch;
  pool.submit(batch, [](std::int32_t) { throw std::bad_alloc(); });
  EXPECT_THROW(pool.wait(batch), std::bad_alloc);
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
