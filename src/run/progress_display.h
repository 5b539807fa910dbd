#pragma once
// The live progress of a run: one line on standard error that rewrites itself
// a few times a second, with the phase, the share of the run's random numbers
// whose tests are done, the time elapsed and the time left. Shown only on a
// terminal, never in the report, and erased when the run ends.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

#include "util/output.h"

namespace ostrel {

enum class RunPhase { kReadingData, kPairwisePower, kIndividualTests };

// What the display shows; the run driver and the engine update it.
struct RunProgress {
  std::atomic<RunPhase> phase{RunPhase::kReadingData};
  std::atomic<std::uint64_t> numbersDone{0};   // of the tests written so far
  std::atomic<std::uint64_t> numbersTotal{0};  // known once the data are read
};

// The time left, from the random numbers done as the run goes on. The engine
// counts a test's numbers when it writes the test, in bursts; the rate is
// measured from one burst to the next and smoothed over about a minute,
// and between bursts the estimate counts down with the clock, so on a steady
// run the time left falls steadily instead of rising while a burst is awaited.
struct TimeLeftEstimate {
  bool started = false;        // the count of the run is known
  std::uint64_t lastDone = 0;  // numbers done at the last burst
  double lastBurstSeconds = 0.0;
  double rate = 0.0;  // numbers per second, smoothed; 0 until the first burst
  double leftAtLastBurst = 0.0;
};

// Takes the numbers done out of `total` at `elapsedSeconds` (never earlier than
// the last call) and returns the seconds left, or a negative number while
// there is no estimate yet.
double updateTimeLeft(TimeLeftEstimate& estimate, std::uint64_t done, std::uint64_t total, double elapsedSeconds);

// The text of the line: "ostrel: pairwise power  37.5 %  0:42 elapsed, about 1:10 left";
// no time left when `leftSeconds` is negative.
std::string progressLine(RunPhase phase, std::uint64_t done, std::uint64_t total, double elapsedSeconds,
                         double leftSeconds);

// Whether a run shows the display: standard error is a terminal, --quiet was
// not given, and the report does not go to that same terminal.
bool showsProgress(bool quiet, bool reportOnStandardOutput);

// Draws the line on `terminal` until stopped, then erases it. The console
// erases it too before it writes (LiveLine), so screen output never mixes.
class ProgressDisplay {
 public:
  ProgressDisplay(std::FILE* terminal, const RunProgress& progress);
  ~ProgressDisplay();
  ProgressDisplay(const ProgressDisplay&) = delete;
  ProgressDisplay& operator=(const ProgressDisplay&) = delete;

  LiveLine& liveLine() { return line_; }
  // Stops the updates and erases the line; called by the destructor too.
  void stop();

 private:
  void draw();
  void run();

  const RunProgress& progress_;
  LiveLine line_;
  std::chrono::steady_clock::time_point start_;
  TimeLeftEstimate estimate_;  // the drawing thread's alone
  std::mutex wakeLock_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace ostrel
