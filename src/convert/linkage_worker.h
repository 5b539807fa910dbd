#pragma once
// The linkage scan beside the reading: a reader with threads to spare hands each SNP's dosages
// over and goes on, and a thread of its own adds them to the scan in the order handed over, so
// the summary is exactly the scan's own.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "convert/linkage_scan.h"

namespace ostrel::convert {

class LinkageWorker {
 public:
  // With `ownThread` false the SNPs go to `scan` at once, on the reader's thread.
  LinkageWorker(LinkageScan& scan, bool ownThread);
  ~LinkageWorker();  // stops the thread, whatever is left unscanned
  LinkageWorker(const LinkageWorker&) = delete;
  LinkageWorker& operator=(const LinkageWorker&) = delete;

  void add(std::string_view chromosome, std::int64_t position, const std::vector<std::int8_t>& dosages);
  // Waits until every SNP handed over is in the scan; rethrows what the thread failed with.
  const LinkageSummary& summary();

 private:
  struct Snp {
    std::string chromosome;
    std::int64_t position = 0;
    std::vector<std::int8_t> dosages;
  };
  void hand(std::vector<Snp> batch);
  void run();

  LinkageScan& scan_;
  std::vector<Snp> batch_;  // being filled by the reader
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::vector<Snp>> queue_;  // batches handed over, oldest first
  bool busy_ = false;                   // the thread is scanning a batch
  bool closing_ = false;
  std::exception_ptr failure_;
  std::thread thread_;
};

}  // namespace ostrel::convert
