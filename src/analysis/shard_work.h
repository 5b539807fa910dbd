#pragma once
// What a shard run or a merge asks of the phases (independent streams only).
// A shard run computes only the tests of its shard and collects their results;
// a merge computes nothing and takes every result from the parts. Both run the
// same emission as a whole run, so the merge writes what the whole run writes.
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
  // Shard run: the results of its tests, in schedule order, appended as they
  // are written; the first failed draw is the last.
  std::vector<ShardTestResult> computed;
  // Merge: by test index, the result from the parts (null where the parts hold
  // none, which happens only after a failed test).
  std::vector<const ShardTestResult*> given;
  std::vector<ShardTestResult> partResults;  // merge: every part's results, which `given` points into

  bool merging() const { return !given.empty(); }
  bool computesTest(std::size_t index) const { return !merging() && (computes.empty() || computes[index] != 0); }
  bool collects(std::size_t index) const { return !computes.empty() && computes[index] != 0; }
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
