#include "run/progress_display.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

namespace ostrel {
namespace {

// Four updates a second at most: enough to see it move, too few to cost anything.
constexpr std::chrono::milliseconds kUpdateInterval{250};

// The rate of the estimate forgets a burst's measure over about this time:
// long enough to span many groups of tests, short enough to follow a change
// of pace between the two phases.
constexpr double kRateSmoothingSeconds = 60.0;

std::string clockTime(double seconds) {
  const auto whole = static_cast<long long>(seconds + 0.5);
  char text[32];
  if (whole >= 3600) {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
  }
  return text;
}

const char* phaseName(RunPhase phase) {
  switch (phase) {
    case RunPhase::kReadingData:
      return "reading data";
    case RunPhase::kPairwisePower:
      return "pairwise power";
    case RunPhase::kIndividualTests:
      return "individual tests";
  }
  return "";
}

}  // namespace

double updateTimeLeft(TimeLeftEstimate& estimate, std::uint64_t done, std::uint64_t total, double elapsedSeconds) {
  if (total == 0) return -1.0;
  if (!estimate.started) {
    // The clock of the estimate starts with the count, after the data are read.
    estimate = TimeLeftEstimate{true, done, elapsedSeconds, 0.0, 0.0};
    return -1.0;
  }
  if (done > estimate.lastDone && elapsedSeconds > estimate.lastBurstSeconds) {
    const double interval = elapsedSeconds - estimate.lastBurstSeconds;
    const double measured = static_cast<double>(done - estimate.lastDone) / interval;
    // Each burst weighs by the time it took: a long interval says more than a short one.
    const double weight = estimate.rate > 0.0 ? 1.0 - std::exp(-interval / kRateSmoothingSeconds) : 1.0;
    estimate.rate += weight * (measured - estimate.rate);
    estimate.lastDone = done;
    estimate.lastBurstSeconds = elapsedSeconds;
    estimate.leftAtLastBurst = static_cast<double>(total - std::min(done, total)) / estimate.rate;
  }
  if (estimate.rate <= 0.0) return -1.0;
  return std::max(0.0, estimate.leftAtLastBurst - (elapsedSeconds - estimate.lastBurstSeconds));
}

std::string progressLine(RunPhase phase, std::uint64_t done, std::uint64_t total, double elapsedSeconds,
                         double leftSeconds) {
  std::string line = std::string("ostrel: ") + phaseName(phase);
  if (phase != RunPhase::kReadingData && total > 0) {
    const double share = static_cast<double>(std::min(done, total)) / static_cast<double>(total);
    char percent[32];
    std::snprintf(percent, sizeof percent, "  %5.1f %%", 100.0 * share);
    line += percent;
    line += "  " + clockTime(elapsedSeconds) + " elapsed";
    if (leftSeconds >= 0.0) line += ", about " + clockTime(leftSeconds) + " left";
  } else {
    line += "  " + clockTime(elapsedSeconds) + " elapsed";
  }
  return line;
}

bool showsProgress(bool quiet, bool reportOnStandardOutput) {
  if (quiet || isatty(STDERR_FILENO) == 0) return false;
  if (!reportOnStandardOutput || isatty(STDOUT_FILENO) == 0) return true;
  // The report goes to a terminal too: shown only when it is another one.
  struct stat out {};
  struct stat err {};
  if (fstat(STDOUT_FILENO, &out) != 0 || fstat(STDERR_FILENO, &err) != 0) return false;
  return out.st_rdev != err.st_rdev;
}

ProgressDisplay::ProgressDisplay(std::FILE* terminal, const RunProgress& progress)
    : progress_(progress), start_(std::chrono::steady_clock::now()) {
  line_.terminal = terminal;
  draw();
  thread_ = std::thread([this] { run(); });
}

ProgressDisplay::~ProgressDisplay() { stop(); }

void ProgressDisplay::stop() {
  {
    const std::lock_guard<std::mutex> guard(wakeLock_);
    if (stopping_) return;
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
  const std::lock_guard<std::mutex> guard(line_.lock);
  eraseLiveLine(line_);
}

void ProgressDisplay::draw() {
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  const std::uint64_t done = progress_.numbersDone.load();
  const std::uint64_t total = progress_.numbersTotal.load();
  const double left = updateTimeLeft(estimate_, done, total, elapsed);
  const std::string text = progressLine(progress_.phase.load(), done, total, elapsed, left);
  const std::lock_guard<std::mutex> guard(line_.lock);
  std::fprintf(line_.terminal, "\r%s\x1b[K", text.c_str());
  std::fflush(line_.terminal);
  line_.shown = true;
}

void ProgressDisplay::run() {
  std::unique_lock<std::mutex> guard(wakeLock_);
  while (!stopping_) {
    wake_.wait_for(guard, kUpdateInterval, [this] { return stopping_; });
    if (stopping_) break;
    guard.unlock();
    draw();
    guard.lock();
  }
}

}  // namespace ostrel
