/*
 * Passes SNPs from the reader to the scan in batches through a queue guarded by mutex_, or
 * straight to the scan when there is no thread. One condition variable serves both directions: the
 * reader waits for room or for the work to finish, the thread for a batch or for closing_. The
 * reader fills batch_ without the lock, so add and summary must be called from one thread.
 */
#include "convert/linkage_worker.h"

#include <utility>

namespace ostrel::convert {

namespace {

constexpr std::size_t kBatchSnps = 64;      // handed over at a time
constexpr std::size_t kQueuedBatches = 16;  // the reader waits beyond these, so memory stays bounded

}  // namespace

LinkageWorker::LinkageWorker(LinkageScan& scan, bool ownThread) : scan_(scan) {
  if (ownThread) thread_ = std::thread([this] { run(); });
}

LinkageWorker::~LinkageWorker() {
  if (!thread_.joinable()) return;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    closing_ = true;
    queue_.clear();
  }
  changed_.notify_all();
  thread_.join();
}

void LinkageWorker::add(std::string_view chromosome, std::int64_t position, const std::vector<std::int8_t>& dosages) {
  if (!thread_.joinable()) {
    scan_.add(chromosome, position, dosages);
    return;
  }
  batch_.push_back(Snp{std::string(chromosome), position, dosages});
  if (batch_.size() == kBatchSnps) hand(std::exchange(batch_, {}));
}

void LinkageWorker::hand(std::vector<Snp> batch) {
  std::unique_lock<std::mutex> lock(mutex_);
  // A failure ends the wait too: the thread takes no more batches after one, so a full queue would
  // never drain.
  changed_.wait(lock, [&] { return queue_.size() < kQueuedBatches || failure_; });
  queue_.push_back(std::move(batch));
  lock.unlock();
  changed_.notify_all();
}

const LinkageSummary& LinkageWorker::summary() {
  if (thread_.joinable()) {
    if (!batch_.empty()) hand(std::exchange(batch_, {}));
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return (queue_.empty() && !busy_) || failure_; });
    if (failure_) std::rethrow_exception(failure_);
  }
  return scan_.summary();
}

void LinkageWorker::run() {
  for (;;) {
    std::vector<Snp> batch;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [&] { return !queue_.empty() || closing_; });
      if (closing_) return;
      batch = std::move(queue_.front());
      queue_.pop_front();
      // Set under the same lock as the removal, so summary cannot find the queue empty and the
      // thread idle while this batch is unscanned.
      busy_ = true;
    }
    changed_.notify_all();
    try {
      for (const Snp& snp : batch) scan_.add(snp.chromosome, snp.position, snp.dosages);
    } catch (...) {
      const std::lock_guard<std::mutex> lock(mutex_);
      failure_ = std::current_exception();
    }
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      busy_ = false;
    }
    changed_.notify_all();
    if (failure_) return;
  }
}

}  // namespace ostrel::convert
