#pragma once
// What a shard run or a merge works with (independent streams only). A shard
// run computes only the tests of its shard and collects their outcomes as its
// phases tell them (shard_collector.h); a merge computes nothing and replays
// every outcome from the parts (merge_replay.h). Both tell the run's sink what
// a whole run tells it, so the merge writes what the whole run writes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "analysis/test_outcomes.h"
#include "shards/partial_file.h"

namespace ostrel {

struct ShardWork {
  // What the partial files of the run share (K and N: the shard run's).
  PartialHeader header;
  // Shard run: by test index, whether this run computes the test.
  std::vector<char> computes;
  // Shard run: the outcomes of its tests, in schedule order, appended as they
  // are told; the first failed draw is the last.
  std::vector<ShardTestResult> computed;
  // Merge: by test index, the outcome from the parts (null where the parts hold
  // none, which happens only after a failed test).
  std::vector<const ShardTestResult*> given;
  std::vector<ShardTestResult> partResults;  // merge: every part's outcomes, which `given` points into
};

// A test's outcome as a partial file keeps it, and back: what the report, the
// power matrix, the tables and the page are written from.
ShardTestResult pairTestResult(std::size_t index, const TestPowers& powers);
ShardTestResult individualTestResult(std::size_t index, const IndividualRow& row);
ShardTestResult failedTestResult(std::size_t index, const DrawFailure& failure);
TestPowers powersOfResult(const PairTestResult& result);
// `replications` gives tailFraction = tailCount / R, the very division the run made.
IndividualRow rowOfResult(const IndividualTestResult& result, std::int32_t replications);

}  // namespace ostrel
