// The number of worker threads: all hardware threads unless OSTREL_THREADS
// holds a whole number from 1 to 256; anything else in it is ignored.
#include "run/thread_count.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace ostrel {
namespace {

std::int32_t hardwareThreads() {
  const unsigned hardware = std::thread::hardware_concurrency();
  return hardware == 0 ? 1 : static_cast<std::int32_t>(std::min(hardware, 256u));
}

TEST(ThreadCount, AWholeNumberInRangeIsTaken) {
  EXPECT_EQ(threadCountForRun("1"), 1);
  EXPECT_EQ(threadCountForRun("4"), 4);
  EXPECT_EQ(threadCountForRun("256"), 256);
  EXPECT_EQ(threadCountForRun("007"), 7);
}

TEST(ThreadCount, AnythingElseMeansEveryHardwareThread) {
  for (const char* setting : {static_cast<const char*>(nullptr), "", "0", "257", "-2", "2.5", "two", " 3", "3 ",
                              "99999999999999999999"}) {
    EXPECT_EQ(threadCountForRun(setting), hardwareThreads()) << (setting ? setting : "(unset)");
  }
}

}  // namespace
}  // namespace ostrel
