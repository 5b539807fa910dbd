#include "analysis/word_stream.h"

#include <algorithm>
#include <bit>
#include <utility>

namespace ostrel {
namespace {

// Capacities are rounded up to an eighth of their power of two, so that tests
// of nearly the same size reuse each other's buffers.
std::size_t roundedCapacity(std::size_t count) {
  const std::size_t granule = std::max<std::size_t>(1024, std::bit_ceil(count) / 8);
  return (count + granule - 1) / granule * granule;
}

}  // namespace

WordLease::WordLease(WordLease&& other) noexcept
    : budget_(std::exchange(other.budget_, nullptr)),
      words_(std::move(other.words_)),
      capacity_(std::exchange(other.capacity_, 0)) {}

WordLease& WordLease::operator=(WordLease&& other) noexcept {
  if (this != &other) {
    reset();
    budget_ = std::exchange(other.budget_, nullptr);
    words_ = std::move(other.words_);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

WordLease::~WordLease() { reset(); }

void WordLease::reset() {
  if (budget_ != nullptr && words_ != nullptr) budget_->giveBack(std::move(words_), capacity_);
  budget_ = nullptr;
  words_.reset();
  capacity_ = 0;
}

WordBudget::WordBudget(std::int64_t words) : limit_(std::max<std::int64_t>(words, 0)) {}

WordBudget::~WordBudget() = default;

WordLease WordBudget::take(std::size_t count, std::size_t heldByCaller) {
  WordLease lease;
  if (count == 0 || count > perTestBound()) return lease;
  const std::size_t wanted = roundedCapacity(count);
  const auto limit = static_cast<std::size_t>(limit_);
  std::unique_lock<std::mutex> guard(lock_);
  for (;;) {
    // The smallest kept buffer that holds the test.
    auto best = free_.end();
    for (auto it = free_.begin(); it != free_.end(); ++it) {
      if (it->capacity >= count && (best == free_.end() || it->capacity < best->capacity)) best = it;
    }
    if (best != free_.end()) {
      lease.words_ = std::move(best->words);
      lease.capacity_ = best->capacity;
      kept_ -= best->capacity;
      free_.erase(best);
      break;
    }
    if (handedOut_ + kept_ + wanted <= limit) {
      lease.words_.reset(new std::int32_t[wanted]);  // uninitialised: the walk fills it
      lease.capacity_ = wanted;
      break;
    }
    if (!free_.empty()) {  // too small to reuse: make room for a larger one
      const auto largest = std::max_element(free_.begin(), free_.end(),
                                            [](const Kept& a, const Kept& b) { return a.capacity < b.capacity; });
      kept_ -= largest->capacity;
      free_.erase(largest);
      continue;
    }
    if (handedOut_ <= heldByCaller) return lease;  // nobody else will give words back
    returned_.wait(guard);
  }
  handedOut_ += lease.capacity_;
  lease.budget_ = this;
  return lease;
}

std::size_t WordBudget::wordsHandedOut() const {
  std::lock_guard<std::mutex> guard(lock_);
  return handedOut_;
}

void WordBudget::giveBack(std::unique_ptr<std::int32_t[]> words, std::size_t capacity) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    handedOut_ -= capacity;
    kept_ += capacity;
    free_.push_back(Kept{std::move(words), capacity});
  }
  returned_.notify_all();
}

}  // namespace ostrel
