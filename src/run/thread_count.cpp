/*
 * Turns the setting into a number digit by digit and falls back to the hardware's count, capped at
 * kMaxThreads.
 */
#include "run/thread_count.h"

#include <thread>

namespace ostrel {

std::int32_t threadCountForRun(const char* setting) {
  if (setting != nullptr && *setting != '\0') {
    std::int32_t value = 0;
    const char* c = setting;
    while (*c >= '0' && *c <= '9' && value <= kMaxThreads) value = value * 10 + (*c++ - '0');
    // A setting such as "4x" stops at the x and falls through to the hardware count.
    if (*c == '\0' && value >= 1 && value <= kMaxThreads) return value;
  }
  const unsigned hardware = std::thread::hardware_concurrency();
  if (hardware == 0) return 1;
  return hardware > static_cast<unsigned>(kMaxThreads) ? kMaxThreads : static_cast<std::int32_t>(hardware);
}

}  // namespace ostrel
