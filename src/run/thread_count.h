#pragma once
#include <cstdint>

#include "analysis/engine_tuning.h"

namespace ostrel {

// The worker threads of a run: every hardware thread, unless `setting` (the
// value of OSTREL_THREADS, or null) is a whole number from 1 to kMaxThreads.
// Anything else in the setting is ignored. The report never depends on it.
std::int32_t threadCountForRun(const char* setting);

}  // namespace ostrel
