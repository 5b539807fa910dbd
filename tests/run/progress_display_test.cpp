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

// A steady run on a fake clock: work flows at a constant rate, but the count
// grows only when a group of tests is written, after `stallSeconds` without a
// group at the start (the first groups run in parallel and are written
// together) and then at the end of each group. The display looks every 0.25 s.
struct SteadyRun {
  const char* name;
  double numbersPerSecond;
  double stallSeconds;
  std::uint32_t groups;
};

void PrintTo(const SteadyRun& row, std::ostream* out) { *out << row.name; }

struct EstimateTrace {
  double largestRise = 0.0;         // seconds the estimate rose from one look to the next, at most
  double largestRelativeError = 0;  // against the true time left, after a tenth of the run
  double leftAtEnd = -1.0;
};

EstimateTrace followRun(const SteadyRun& run) {
  // Group sizes from a fixed pseudo-random sequence: 1 to 10 units of 10^5 numbers.
  std::vector<std::uint64_t> sizes;
  std::uint32_t state = 12345;
  std::uint64_t total = 0;
  for (std::uint32_t g = 0; g < run.groups; ++g) {
    state = state * 1103515245U + 12345U;
    sizes.push_back(100000ULL * (1 + (state >> 16) % 10));
    total += sizes.back();
  }
  // Group g is written when the work of groups 0 ... g is done, but not before the stall ends.
  std::vector<double> writtenAt;
  double work = 0.0;
  for (const std::uint64_t size : sizes) {
    work += static_cast<double>(size);
    writtenAt.push_back(std::max(run.stallSeconds, work / run.numbersPerSecond));
  }
  const double readingSeconds = 2.0;  // the count is known from here on
  EstimateTrace trace;
  TimeLeftEstimate estimate;
  double previous = -1.0;
  std::size_t written = 0;
  std::uint64_t done = 0;
  for (double now = 0.0; written < sizes.size() || now < writtenAt.back() + 1.0; now += 0.25) {
    const double runTime = now - readingSeconds;
    while (runTime >= 0.0 && written < sizes.size() && writtenAt[written] <= runTime) done += sizes[written++];
    const double left = updateTimeLeft(estimate, done, runTime < 0.0 ? 0 : total, now);
    if (left >= 0.0 && previous >= 0.0) trace.largestRise = std::max(trace.largestRise, left - previous);
    const double trueLeft = static_cast<double>(total) / run.numbersPerSecond - runTime;
    if (left >= 0.0 && runTime > 0.1 * static_cast<double>(total) / run.numbersPerSecond && trueLeft > 30.0) {
      trace.largestRelativeError = std::max(trace.largestRelativeError, std::abs(left - trueLeft) / trueLeft);
    }
    previous = left;
    trace.leftAtEnd = left;
  }
  return trace;
}

class TimeLeftOnSteadyRun : public ::testing::TestWithParam<SteadyRun> {};

TEST_P(TimeLeftOnSteadyRun, FallsSteadilyAndMeetsTheTrueTimeLeft) {
  const EstimateTrace trace = followRun(GetParam());
  RecordProperty("largest_rise_seconds", std::to_string(trace.largestRise));
  RecordProperty("largest_relative_error", std::to_string(trace.largestRelativeError));
  // Between groups the estimate counts down with the clock; a group written a
  // little early or late moves it by a few seconds at most.
  EXPECT_LE(trace.largestRise, 5.0);
  EXPECT_LE(trace.largestRelativeError, 0.15);
  EXPECT_EQ(trace.leftAtEnd, 0.0);
}

INSTANTIATE_TEST_SUITE_P(Runs, TimeLeftOnSteadyRun,
                         ::testing::Values(SteadyRun{"GroupsOneAfterAnother", 100000.0, 0.0, 200},
                                           SteadyRun{"FirstGroupsWrittenTogetherAfter35Seconds", 100000.0, 35.0, 400},
                                           SteadyRun{"FewLargeGroups", 20000.0, 0.0, 40}),
                         [](const ::testing::TestParamInfo<SteadyRun>& test) { return std::string(test.param.name); });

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
