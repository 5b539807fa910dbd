#pragma once
// Words of the exact stream that the thread walking it hands to the pool's
// tasks, walked already (stream_walk.h): a task that draws from them walks
// nothing. Their buffers, and how many wait for the pool, which a budget
// bounds (the walk's rule reads it).
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

#include "util/invariant.h"

namespace ostrel {

// A buffer of words, mapped from the system apart from the heap: the heap
// would keep its pages after the phase, beside the next phase's tables.
class WordBuffer {
 public:
  WordBuffer() = default;
  explicit WordBuffer(std::size_t words);
  WordBuffer(WordBuffer&& other) noexcept
      : words_(std::exchange(other.words_, nullptr)), size_(std::exchange(other.size_, 0)) {}
  WordBuffer& operator=(WordBuffer&& other) noexcept {
    if (this != &other) {
      release();
      words_ = std::exchange(other.words_, nullptr);
      size_ = std::exchange(other.size_, 0);
    }
    return *this;
  }
  WordBuffer(const WordBuffer&) = delete;
  WordBuffer& operator=(const WordBuffer&) = delete;
  ~WordBuffer() { release(); }

  std::int32_t* data() const { return words_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

 private:
  void release() noexcept;
  std::int32_t* words_ = nullptr;
  std::size_t size_ = 0;
};

// The buffers, all of one size, used again rather than mapped for every test
// (whose fresh pages the system must clear first).
class WordBuffers {
 public:
  WordBuffer take(std::size_t words) {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      if (!free_.empty()) {
        WordBuffer buffer = std::move(free_.back());
        free_.pop_back();
        return buffer;
      }
    }
    return WordBuffer(words);
  }
  void give(WordBuffer buffer) {
    const std::lock_guard<std::mutex> lock(mutex_);
    free_.push_back(std::move(buffer));
  }

 private:
  std::mutex mutex_;
  std::vector<WordBuffer> free_;
};

// The buffers of a phase: each holds the most words one of its tests (or
// groups of tests handed over together) takes, and at most the budget's worth
// wait for the pool at once, so that they take at most the budget.
struct HandedWords {
  std::size_t bufferWords = 0;
  std::uint64_t handedOut = 0;              // buffers, by the walking thread
  std::atomic<std::uint64_t> givenBack{0};  // by the tasks done
  WordBuffers buffers;
};

// A buffer to hand `words` over in, and the buffer of a task that is done, given back.
inline WordBuffer handOutBuffer(HandedWords& handed, std::uint64_t words) {
  OSTREL_INVARIANT(words <= handed.bufferWords, "every buffer holds the most words a test takes");
  ++handed.handedOut;
  return handed.buffers.take(handed.bufferWords);
}
inline void giveBufferBack(HandedWords& handed, WordBuffer buffer) {
  handed.buffers.give(std::move(buffer));
  handed.givenBack.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace ostrel
