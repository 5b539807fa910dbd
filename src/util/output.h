#pragma once
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <mutex>

namespace ostrel {

// A line on a terminal that another thread rewrites (the live progress): the
// console erases it before it writes, so the two never mix on one screen.
struct LiveLine {
  std::mutex lock;
  std::FILE* terminal = nullptr;
  bool shown = false;
};

// Erases the live line if it is shown. Call with its lock held.
void eraseLiveLine(LiveLine& line);

// The two output channels of a run. The console is standard output in the
// program; tests may point both at files. Progress messages go to the console
// only while the report is a different stream from the console.
struct OutputChannels {
  std::FILE* console = stdout;
  std::FILE* report = stdout;
  // Random numbers of the run whose tests have been written, for a progress
  // display on another thread; null when nobody watches.
  std::atomic<std::uint64_t>* numbersDone = nullptr;
  LiveLine* liveLine = nullptr;  // the progress display, when one is shown
};

// Adds the numbers of tests just written to the progress count.
inline void countNumbersDone(const OutputChannels& out, std::uint64_t numbers) {
  if (out.numbersDone != nullptr) out.numbersDone->fetch_add(numbers, std::memory_order_relaxed);
}

// A batch run has no console (null): its progress messages are not written.
inline bool progressOnConsole(const OutputChannels& out) { return out.console != nullptr && out.report != out.console; }

// printf into the report; the report is flushed only at the end of the run.
void writeReport(const OutputChannels& out, const char* format, ...) __attribute__((format(printf, 2, 3)));

// printf onto the console, flushed at once so a terminal shows it immediately.
void writeConsole(const OutputChannels& out, const char* format, ...) __attribute__((format(printf, 2, 3)));

// A progress message: written (and flushed) only when the report is not the console.
void writeProgress(const OutputChannels& out, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace ostrel
