#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace ostrel {

// Counts the unfinished tasks of one batch.
struct TaskBatch {
  std::int64_t unfinished = 0;  // guarded by the pool's lock
};

// A fixed set of worker threads taking tasks in the order they were given.
// Each task learns which worker runs it (0 ... threads - 1), so that it can use
// that worker's scratch memory. A task that throws stops nothing else; its
// exception is rethrown by the next wait. Tasks must not end the process:
// only the owning thread may.
class TaskPool {
 public:
  explicit TaskPool(std::int32_t threads);
  ~TaskPool();
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  std::int32_t threads() const { return static_cast<std::int32_t>(workers_.size()); }

  void submit(TaskBatch& batch, std::function<void(std::int32_t worker)> task);

  // Blocks until every task of `batch` has finished; rethrows the first
  // exception any task has thrown.
  void wait(TaskBatch& batch);

  // Whether every task of `batch` has finished or one has thrown (wait then
  // returns at once).
  bool finished(const TaskBatch& batch);

  // Drops the tasks not yet started and waits for the running ones.
  void stop();

 private:
  struct Entry {
    TaskBatch* batch;
    std::function<void(std::int32_t)> task;
  };
  void work(std::int32_t worker);

  std::mutex lock_;
  std::condition_variable taskReady_;
  std::condition_variable taskDone_;
  std::deque<Entry> queue_;
  std::exception_ptr failure_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace ostrel
