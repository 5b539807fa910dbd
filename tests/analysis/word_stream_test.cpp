// The bounded hand-over of generator words from the walking thread to the
// tasks: it must never hold more than its budget, must wait only when words
// held elsewhere will come back, and must say "walk it yourself" instead of
// waiting forever.
#include "analysis/word_stream.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace ostrel {
namespace {

constexpr std::int64_t kBudget = 4096;  // words; a test of up to 1024 is buffered

struct TakeCase {
  const char* name;
  std::vector<std::size_t> heldFirst;  // leases the caller takes first
  std::size_t count;
  bool expectHeld;
};

class WordBudgetTake : public ::testing::TestWithParam<TakeCase> {};

TEST_P(WordBudgetTake, BuffersATestOnlyWhenItFitsOrWillFit) {
  const TakeCase& row = GetParam();
  WordBudget budget(kBudget);
  std::vector<WordLease> mine;
  std::size_t held = 0;
  for (const std::size_t count : row.heldFirst) {
    mine.push_back(budget.take(count, held));
    ASSERT_TRUE(mine.back().held());
    held += mine.back().capacity();
  }
  const WordLease lease = budget.take(row.count, held);  // returns at once: nobody else holds words
  EXPECT_EQ(lease.held(), row.expectHeld);
  if (lease.held()) {
    EXPECT_GE(lease.capacity(), row.count);
    EXPECT_LE(budget.wordsHandedOut(), static_cast<std::size_t>(kBudget));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WordBudgetTake,
    ::testing::Values(TakeCase{"NoWords", {}, 0, false}, TakeCase{"OneWord", {}, 1, true},
                      TakeCase{"AtThePerTestBound", {}, 1024, true}, TakeCase{"AboveThePerTestBound", {}, 1025, false},
                      TakeCase{"FillsTheBudget", {1024, 1024, 1024}, 1024, true},
                      TakeCase{"OnlyTheCallersOwnWordsInTheWay", {1024, 1024, 1024, 1024}, 1, false},
                      TakeCase{"LargerThanWhatIsLeft", {1024, 1024, 1024, 512}, 1000, false}),
    [](const ::testing::TestParamInfo<TakeCase>& row) { return std::string(row.param.name); });

TEST(WordBudget, ReusesAGivenBackBufferInsteadOfAllocatingAgain) {
  WordBudget budget(kBudget);
  WordLease first = budget.take(1000, 0);
  const std::int32_t* where = first.data();
  first.reset();
  EXPECT_EQ(budget.wordsHandedOut(), 0u);
  const WordLease again = budget.take(900, 0);
  EXPECT_EQ(again.data(), where);
  // A kept buffer too small for the next test makes room for a new one rather than blocking.
  WordBudget small(kBudget);
  std::vector<WordLease> leases;
  for (int n = 0; n < 4; ++n) leases.push_back(small.take(1000, 0));
  leases.clear();  // four buffers of 1024 kept: the whole budget
  const WordLease bigger = small.take(1024, 0);
  EXPECT_TRUE(bigger.held());
}

// The walking thread waits while the budget is spent by tasks, and goes on
// as soon as one gives its words back.
TEST(WordBudget, WaitsForWordsHeldByOthersUntilTheyComeBack) {
  WordBudget budget(kBudget);
  std::vector<WordLease> tasks;
  for (int n = 0; n < 4; ++n) tasks.push_back(budget.take(1024, 0));
  std::atomic<bool> taken{false};
  WordLease waited;
  std::thread walker([&] {
    waited = budget.take(1024, 0);
    taken = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(taken.load()) << "took words the budget did not have";
  tasks[2].reset();
  walker.join();
  EXPECT_TRUE(taken.load());
  EXPECT_TRUE(waited.held());
  EXPECT_LE(budget.wordsHandedOut(), static_cast<std::size_t>(kBudget));
}

// A walker and a task passing leases through a queue, as the engine does:
// the budget holds at every step and nothing deadlocks.
TEST(WordBudget, StaysWithinItsBudgetBetweenAWalkerAndATask) {
  WordBudget budget(kBudget);
  std::mutex lock;
  std::condition_variable ready;
  std::deque<WordLease> queue;
  bool done = false;
  std::thread task([&] {
    for (;;) {
      WordLease lease;
      {
        std::unique_lock<std::mutex> guard(lock);
        ready.wait(guard, [&] { return done || !queue.empty(); });
        if (queue.empty()) return;
        lease = std::move(queue.front());
        queue.pop_front();
      }
      for (std::size_t w = 0; w < lease.capacity(); ++w) ASSERT_EQ(lease.data()[w], static_cast<std::int32_t>(w));
    }
  });
  std::size_t walked = 0;
  for (std::size_t n = 0; n < 2000; ++n) {
    const std::size_t count = 1 + (n * 7919) % 1024;
    WordLease lease = budget.take(count, 0);
    ASSERT_LE(budget.wordsHandedOut(), static_cast<std::size_t>(kBudget));
    if (!lease.held()) continue;  // never: nothing else holds words here that will not come back
    ++walked;
    for (std::size_t w = 0; w < lease.capacity(); ++w) lease.data()[w] = static_cast<std::int32_t>(w);
    {
      std::lock_guard<std::mutex> guard(lock);
      queue.push_back(std::move(lease));
    }
    ready.notify_one();
  }
  {
    std::lock_guard<std::mutex> guard(lock);
    done = true;
  }
  ready.notify_one();
  task.join();
  EXPECT_EQ(walked, 2000u);
}

}  // namespace
}  // namespace ostrel
