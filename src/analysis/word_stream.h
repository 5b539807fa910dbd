#pragma once
// Words of the exact stream on their way from the thread that walks the
// generator to the tasks that turn them into numbers. The walking thread
// fills a test's words once; the task reads them in the same order, so each
// number is generated once whatever the thread count. Memory is bounded: the
// words handed out and kept for reuse never exceed the budget, and a test
// whose words do not fit takes a copy of the generator state instead and
// walks its own stretch again (the numbers are the same either way).
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace ostrel {

class WordBudget;

// The words of one test, held until the task that reads them is done; they go
// back to their budget when the lease is reset or destroyed. Empty when the
// test walks its own stretch.
class WordLease {
 public:
  WordLease() = default;
  WordLease(WordLease&& other) noexcept;
  WordLease& operator=(WordLease&& other) noexcept;
  WordLease(const WordLease&) = delete;
  WordLease& operator=(const WordLease&) = delete;
  ~WordLease();

  bool held() const { return words_ != nullptr; }
  std::int32_t* data() const { return words_.get(); }
  std::size_t capacity() const { return capacity_; }
  void reset();

 private:
  friend class WordBudget;
  WordBudget* budget_ = nullptr;
  std::unique_ptr<std::int32_t[]> words_;
  std::size_t capacity_ = 0;
};

// The words a phase may hold at once, shared by the walking thread (take) and
// the tasks (through their leases). Buffers are kept for reuse, so that a long
// run does not fault in fresh pages test after test.
class WordBudget {
 public:
  explicit WordBudget(std::int64_t words);
  ~WordBudget();
  WordBudget(const WordBudget&) = delete;
  WordBudget& operator=(const WordBudget&) = delete;

  // The largest test whose words are buffered: a quarter of the budget, so
  // that several tests stay in flight.
  std::size_t perTestBound() const { return static_cast<std::size_t>(limit_ / 4); }

  // Room for `count` words. Waits while the budget is spent and leases other
  // than the caller's `heldByCaller` words will come back; returns an empty
  // lease when `count` is above the per-test bound, or when only the caller's
  // own leases stand in the way (waiting would never end).
  WordLease take(std::size_t count, std::size_t heldByCaller);

  std::size_t wordsHandedOut() const;

 private:
  friend class WordLease;
  void giveBack(std::unique_ptr<std::int32_t[]> words, std::size_t capacity);

  const std::int64_t limit_;
  mutable std::mutex lock_;
  std::condition_variable returned_;
  std::size_t handedOut_ = 0;  // capacity of the leases out
  std::size_t kept_ = 0;       // capacity of the buffers kept for reuse
  struct Kept {
    std::unique_ptr<std::int32_t[]> words;
    std::size_t capacity;
  };
  std::vector<Kept> free_;
};

}  // namespace ostrel
