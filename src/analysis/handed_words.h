#pragma once
// Words of the exact stream that the thread walking it hands to the pool's
// tasks, walked already (walkUniformWordsPastCache): a task that draws from
// them walks nothing. Their buffers, and how many wait for the pool, which a
// budget bounds.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

#include "analysis/engine_tuning.h"
#include "analysis/run_answers.h"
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

// The buffers that may wait for the pool: none, so that nothing is handed
// over, where fewer than two fit the budget: with one, the pool would wait
// while this thread runs a test itself.
inline std::uint64_t waitingBuffersAllowed(const EngineTuning& tuning, const HandedWords& handed) {
  const auto budget = static_cast<std::uint64_t>(std::max<std::int64_t>(tuning.handedWordsBudget, 0));
  const std::uint64_t bufferBytes = std::max<std::uint64_t>(handed.bufferWords, 1) * sizeof(std::int32_t);
  const std::uint64_t buffers = budget / bufferBytes;
  return buffers >= 2 ? buffers : 0;
}

inline bool handsWordsOver(const EngineTuning& tuning, const HandedWords& handed) {
  return waitingBuffersAllowed(tuning, handed) > 0;
}

// Whether one more buffer may wait now.
inline bool roomForWords(const EngineTuning& tuning, const HandedWords& handed) {
  const std::uint64_t waiting = handed.handedOut - handed.givenBack.load(std::memory_order_relaxed);
  return waiting < waitingBuffersAllowed(tuning, handed);
}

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
