#pragma once
// Whether the partial files given to a merge make up one whole run: the run the
// merge's own command line and data describe, cut into N shards, each there once.
#include <optional>
#include <string>
#include <vector>

#include "shards/partial_file.h"
#include "shards/shard_plan.h"

namespace ostrel {

// What a merge knows of the run itself, from its command line and its data file.
struct MergeRun {
  std::string programVersion;
  std::string dataFingerprint;
  PartAnswers answers;
  std::int64_t seed = 23;
  StreamKind streams = StreamKind::independent;
  std::uint64_t scheduledTests = 0;  // tests in the run's schedule: bounds what a part may take
};

// What the run's own schedule says of one test, for the results a part gives it.
struct ExpectedTest {
  bool pair = true;          // a pair test, else an individual test
  std::int32_t markers = 0;  // the markers it runs over
};

// A part's header with the name it was given on the command line.
struct NamedHeader {
  std::string fileName;
  PartialHeader header;
};

// The first reason, in the order of the parts on the command line, why the parts
// are not one whole run, in words that name the part or the shard:
//   "parts/3.part was made from other data", "... with other answers (replications
//   1000, not 10000)", "... with seed 7, not 23", "... with exact random streams,
//   not independent", "... by ostrel 1.0.0, not 1.1.0", "parts/3.part is shard 2 of
//   8, not of 16", "parts/5.part repeats shard 3 of 16 of parts/3.part", "shard 7
//   of 16 is missing". N is the first part's. Nothing when they fit; no parts at
//   all is an error too.
std::optional<std::string> checkPartHeaders(const MergeRun& run, const std::vector<NamedHeader>& parts);

// A part whose tests are not those the plan gives its shard (another schedule, a
// file put together by hand): "parts/3.part does not hold the tests of shard 3 of
// 16"; or whose results do not fit the tests of the run's schedule `expected`
// (by test index): a pair test's results for an individual test, or the other
// way round, or an individual test over other markers than its own. A shard
// stops at its first failed draw, so its file may hold the tests up to that one
// only; no test after it is needed, since the merged run ends at the first
// failed test in schedule order. Call after checkPartHeaders, with the plan for
// N shards of the same schedule.
std::optional<std::string> checkPartTests(const ShardPlan& plan, const std::vector<ExpectedTest>& expected,
                                          const std::vector<std::string>& fileNames,
                                          const std::vector<PartialFile>& parts);

// Reads the parts named on the command line, in that order, each no larger than
// a part of the run's schedule can be, and checks their headers: the parts, or
// nothing with `error` naming the first file that cannot be read, is damaged,
// belongs elsewhere, or the first shard missing.
std::optional<std::vector<PartialFile>> readMergeParts(const MergeRun& run, const std::vector<std::string>& fileNames,
                                                       std::string& error);

// Every part's test results in one list, in increasing test index.
std::vector<ShardTestResult> resultsInScheduleOrder(const std::vector<PartialFile>& parts);

}  // namespace ostrel
