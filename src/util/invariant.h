#pragma once
// Always-on checks of the program's own invariants, placed where a wrong caller
// would otherwise read out of bounds or print a wrong number: at the boundary of
// a phase or a function, never inside an inner loop. A broken invariant is a bug
// in the program, not in the data, so it stops the process at once.
#include <cstdio>
#include <cstdlib>

namespace ostrel {

[[noreturn]] inline void brokenInvariant(const char* invariant, const char* file, int line) {
  std::fflush(stdout);
  std::fprintf(stderr, "ostrel: internal error: broken invariant: %s (%s:%d)\n", invariant, file, line);
  std::abort();
}

}  // namespace ostrel

// `invariant` is the condition in words, as the message names it.
#define OSTREL_INVARIANT(condition, invariant)                  \
  do {                                                          \
    if (!(condition)) [[unlikely]]                              \
      ::ostrel::brokenInvariant(invariant, __FILE__, __LINE__); \
  } while (false)
