// The number of worker threads: all hardware threads unless OSTREL_THREADS
// holds a whole number from 1 to 256; anything else in it is ignored.
#include "run/thread_count.h"

#include <gtest/gtest.h>

#include <thread>

namespace ostrel {
namespace {

TEST(ThreadCount, AWholeNumberInRangeIsTaken) {
  EXPECT_EQ(threadCountForRun("1"), 1);
  EXPECT_EQ(threadCountForRun("4"), 4);
  EXPECT_EQ(threadCountForRun("256"), 256);
  EXPECT_EQ(threadCountForRun("007"), 7);
}

// Unset, the count is the machine's; it must lie in the accepted range, so a
// setting is never needed to get a working run.
TEST(ThreadCount, UnsetMeansEveryHardwareThread) {
  const std::int32_t unset = threadCountForRun(nullptr);
  EXPECT_GE(unset, 1);
  EXPECT_LE(unset, kMaxThreads);
  const unsigned hardware = std::thread::hardware_concurrency();
  if (hardware >= 1 && hardware <= static_cast<unsigned>(kMaxThreads)) {
    EXPECT_EQ(unset, static_cast<std::int32_t>(hardware));
  }
}

TEST(ThreadCount, AnythingElseIsIgnoredAsIfUnset) {
  const std::int32_t unset = threadCountForRun(nullptr);
  for (const char* setting : {"", "0", "257", "-2", "2.5", "two", " 3", "3 ", "4x", "99999999999999999999"}) {
    EXPECT_EQ(threadCountForRun(setting), unset) << "\"" << setting << "\"";
  }
}

}  // namespace
}  // namespace ostrel
