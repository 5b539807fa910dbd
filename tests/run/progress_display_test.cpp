// The live progress line: its text, and the time-left estimate on a fake
// clock. The engine counts random numbers in bursts (a group of tests at a
// time, in report order), so the estimate must fall steadily on a steady run
// even while the next burst is awaited.
#include "run/progress_display.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace ostrel {
namespace {

struct LineRow {
  const char* name;
  RunPhase phase;
  std::uint64_t done;
  std::uint64_t total;
  double elapsed;
  double left;
  const char* text;
};

void PrintTo(const LineRow& row, std::ostream* out) { *out << row.name; }

class ProgressLineText : public ::testing::TestWithParam<LineRow> {};

TEST_P(ProgressLineText, ShowsPhaseShareElapsedAndLeft) {
  const LineRow& row = GetParam();
  EXPECT_EQ(progressLine(row.phase, row.done, row.total, row.elapsed, row.left), row.text);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ProgressLineText,
    ::testing::Values(
        LineRow{"ReadingDataHasNoShare", RunPhase::kReadingData, 0, 0, 3.2, -1.0, "ostrel: reading data  0:03 elapsed"},
        LineRow{"CountNotYetKnown", RunPhase::kPairwisePower, 0, 0, 5.0, -1.0, "ostrel: pairwise power  0:05 elapsed"},
        LineRow{"NoEstimateYet", RunPhase::kPairwisePower, 0, 800, 1.0, -1.0,
                "ostrel: pairwise power    0.0 %  0:01 elapsed"},
        LineRow{"ShareAndLeft", RunPhase::kPairwisePower, 300, 800, 42.0, 70.0,
                "ostrel: pairwise power   37.5 %  0:42 elapsed, about 1:10 left"},
        LineRow{"HoursAndRounding", RunPhase::kIndividualTests, 999, 1000, 3725.4, 3599.6,
                "ostrel: individual tests   99.9 %  1:02:05 elapsed, about 1:00:00 left"},
        LineRow{"NothingLeft", RunPhase::kIndividualTests, 1000, 1000, 61.0, 0.0,
                "ostrel: individual tests  100.0 %  1:01 elapsed, about 0:00 left"}),
    [](const ::testing::TestParamInfo<LineRow>& test) { return std::string(test.param.name); });

// A run on a fake clock: groups of 1 to 10 x 10^5 numbers (a fixed
// pseudo-random sequence), each done at the run's pace, give or take `jitter`
// (0.2: each group 20 % faster or slower at most). The count grows only when a
// group is written: at once, or, for groups done between `holdFrom` and
// `holdUntil` seconds, all together at `holdUntil` (the first group of a
// window waits for its slowest test while the later ones are done). The
// display looks every 0.25 s; the count is known after 2 s of reading.
struct RunOnAClock {
  const char* name;
  double numbersPerSecond;
  double jitter;
  double holdFrom;
  double holdUntil;
  std::uint32_t groups;
  double maxRelativeRise;   // above the lowest estimate before, after the first 5 % of the run
  double maxRelativeError;  // against the true time left, after the first 10 %, while above 30 s
};

void PrintTo(const RunOnAClock& row, std::ostream* out) { *out << row.name; }

struct EstimateTrace {
  double largestRelativeRise = 0.0;  // (estimate - lowest estimate before) / lowest, at most
  double largestRelativeError = 0.0;
  double plainAverageRise = 0.0;  // the same for elapsed x (1 - share) / share, the estimate of the past
  double leftAtEnd = -1.0;
};

// Follows an estimate's lowest value and how far it climbed back above it.
struct Climb {
  double lowest = -1.0;
  double largest = 0.0;
  void look(double estimate) {
    if (estimate <= 0.0) return;
    if (lowest > 0.0) largest = std::max(largest, (estimate - lowest) / lowest);
    lowest = lowest > 0.0 ? std::min(lowest, estimate) : estimate;
  }
};

double nextUniform(std::uint32_t& state) {
  state = state * 1103515245U + 12345U;
  return static_cast<double>(state >> 16U) / 65536.0;
}

EstimateTrace followRun(const RunOnAClock& run) {
  std::vector<std::uint64_t> sizes;
  std::vector<double> writtenAt;
  std::uint32_t state = 12345;
  std::uint64_t total = 0;
  double work = 0.0;
  for (std::uint32_t g = 0; g < run.groups; ++g) {
    sizes.push_back(100000ULL * (1 + static_cast<std::uint64_t>(nextUniform(state) * 10.0)));
    total += sizes.back();
    const double pace = 1.0 + run.jitter * (2.0 * nextUniform(state) - 1.0);
    work += static_cast<double>(sizes.back()) / (run.numbersPerSecond * pace);
    writtenAt.push_back(work >= run.holdFrom && work < run.holdUntil ? run.holdUntil : work);
  }
  const double runSeconds = work;
  const double readingSeconds = 2.0;
  EstimateTrace trace;
  TimeLeftEstimate estimate;
  Climb climb;
  Climb plainClimb;
  std::size_t written = 0;
  std::uint64_t done = 0;
  for (double now = 0.0; written < sizes.size() || now < readingSeconds + runSeconds + 1.0; now += 0.25) {
    const double runTime = now - readingSeconds;
    while (runTime >= 0.0 && written < sizes.size() && writtenAt[written] <= runTime) done += sizes[written++];
    const double left = updateTimeLeft(estimate, done, runTime < 0.0 ? 0 : total, now);
    const double plain = done > 0 ? runTime * static_cast<double>(total - done) / static_cast<double>(done) : -1.0;
    if (runTime > 0.05 * runSeconds) {
      climb.look(left);
      plainClimb.look(plain);
    }
    const double trueLeft = runSeconds - runTime;
    if (left >= 0.0 && runTime > 0.1 * runSeconds && trueLeft > 30.0) {
      trace.largestRelativeError = std::max(trace.largestRelativeError, std::abs(left - trueLeft) / trueLeft);
    }
    trace.leftAtEnd = left;
  }
  trace.largestRelativeRise = climb.largest;
  trace.plainAverageRise = plainClimb.largest;
  return trace;
}

class TimeLeftOnARun : public ::testing::TestWithParam<RunOnAClock> {};

TEST_P(TimeLeftOnARun, FallsSteadilyAndMeetsTheTrueTimeLeft) {
  const RunOnAClock& run = GetParam();
  const EstimateTrace trace = followRun(run);
  RecordProperty("largest_relative_rise", std::to_string(trace.largestRelativeRise));
  RecordProperty("largest_relative_error", std::to_string(trace.largestRelativeError));
  RecordProperty("plain_average_rise", std::to_string(trace.plainAverageRise));
  EXPECT_LE(trace.largestRelativeRise, run.maxRelativeRise);
  EXPECT_LE(trace.largestRelativeError, run.maxRelativeError);
  EXPECT_EQ(trace.leftAtEnd, 0.0);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, TimeLeftOnARun,
    ::testing::Values(RunOnAClock{"SteadyGroupsWrittenAsDone", 100000.0, 0.0, 0.0, 0.0, 200, 0.001, 0.001},
                      // The rise left: the group under way when the count stops is not counted.
                      RunOnAClock{"SteadyWith35SecondsWithoutAGroup", 100000.0, 0.0, 150.0, 185.0, 400, 0.03, 0.01},
                      RunOnAClock{"GroupsOfUnevenPace", 100000.0, 0.2, 0.0, 0.0, 200, 0.08, 0.1},
                      RunOnAClock{"UnevenPaceAnd35SecondsWithoutAGroup", 100000.0, 0.2, 150.0, 185.0, 400, 0.1, 0.1}),
    [](const ::testing::TestParamInfo<RunOnAClock>& test) { return std::string(test.param.name); });

// As in the run reported: the count stops for 35 s early in a steady run. The
// estimate of the past, elapsed x (1 - share) / share, rose with every second
// of it, by 30 % here; this one counts down through it.
TEST(TimeLeftEstimate, CountsDownWhileTheCountStops) {
  const EstimateTrace trace = followRun(RunOnAClock{"", 100000.0, 0.0, 150.0, 185.0, 400, 0.0, 0.0});
  EXPECT_GT(trace.plainAverageRise, 0.25);  // the fault this estimate mends
  EXPECT_LE(trace.largestRelativeRise, 0.03);
}

TEST(TimeLeftEstimate, NoneUntilTheCountIsKnownAndTheFirstNumbersAreDone) {
  TimeLeftEstimate estimate;
  EXPECT_LT(updateTimeLeft(estimate, 0, 0, 1.0), 0.0);     // reading the data
  EXPECT_LT(updateTimeLeft(estimate, 0, 1000, 2.0), 0.0);  // the count is known: the clock starts
  EXPECT_LT(updateTimeLeft(estimate, 0, 1000, 7.0), 0.0);  // nothing done yet
  // 100 numbers in the 8 s since the count was known: 900 more take 72 s.
  EXPECT_DOUBLE_EQ(updateTimeLeft(estimate, 100, 1000, 10.0), 72.0);
  EXPECT_DOUBLE_EQ(updateTimeLeft(estimate, 100, 1000, 15.0), 67.0);  // counting down between groups
  EXPECT_DOUBLE_EQ(updateTimeLeft(estimate, 100, 1000, 100.0), 0.0);  // never below 0
}

}  // namespace
}  // namespace ostrel
