/*
 * Worker threads take entries from one shared queue in submission order, run them, and report
 * completion through the count in each entry's batch. One lock guards the queue, those counts, the
 * first failure and the stop flag. Tasks run outside it, so they can overlap.
 */
#include "util/task_pool.h"

namespace ostrel {

TaskPool::TaskPool(std::int32_t threads) {
  const std::int32_t count = threads > 0 ? threads : 1;
  workers_.reserve(static_cast<std::size_t>(count));
  for (std::int32_t t = 0; t < count; ++t) workers_.emplace_back([this, t] { work(t); });
}

TaskPool::~TaskPool() { stop(); }

void TaskPool::submit(TaskBatch& batch, std::function<void(std::int32_t worker)> task) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    // Counted under the same lock as the queueing, so no worker can finish the task before it is
    // counted.
    ++batch.unfinished;
    queue_.push_back(Entry{&batch, std::move(task)});
  }
  taskReady_.notify_one();
}

void TaskPool::wait(TaskBatch& batch) {
  std::unique_lock<std::mutex> guard(lock_);
  taskDone_.wait(guard, [&] { return batch.unfinished == 0 || failure_ != nullptr; });
  if (failure_ != nullptr) std::rethrow_exception(failure_);
}

bool TaskPool::finished(const TaskBatch& batch) {
  std::lock_guard<std::mutex> guard(lock_);
  return batch.unfinished == 0 || failure_ != nullptr;
}

void TaskPool::stop() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (stopping_ && workers_.empty()) return;
    stopping_ = true;
    // Dropped entries never reach work(), so their counts are taken back here: 5 unfinished with 3
    // queued leaves the 2 running.
    for (const Entry& entry : queue_) --entry.batch->unfinished;
    queue_.clear();
  }
  taskReady_.notify_all();
  for (std::thread& worker : workers_) worker.join();
  workers_.clear();
}

void TaskPool::work(std::int32_t worker) {
  for (;;) {
    Entry entry;
    {
      std::unique_lock<std::mutex> guard(lock_);
      taskReady_.wait(guard, [&] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;
      entry = std::move(queue_.front());
      queue_.pop_front();
    }
    std::exception_ptr thrown;
    try {
      entry.task(worker);
    } catch (...) {
      thrown = std::current_exception();
    }
    {
      std::lock_guard<std::mutex> guard(lock_);
      --entry.batch->unfinished;
      if (thrown != nullptr && failure_ == nullptr) failure_ = thrown;
    }
    // Wakes all waiters, since each may be waiting for a different batch.
    taskDone_.notify_all();
  }
}

}  // namespace ostrel
