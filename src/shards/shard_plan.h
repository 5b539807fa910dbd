#pragma once
// Which shard of a run computes which test. A run cut into N shards gives every
// test, whole, to exactly one shard; each shard can then run on its own machine
// and the merge puts the results back in schedule order.
#include <cstdint>
#include <vector>

namespace ostrel {

constexpr std::int32_t kMaxShards = 100000;

// The assignment of the tests of one run to shards 1 ... shards.
struct ShardPlan {
  std::int32_t shards = 1;
  std::vector<std::int32_t> shardOfTest;  // by test index (schedule order): the shard, 1 ... shards
};

// Gives each test its shard from the tests' costs (their counts of random numbers,
// in schedule order) alone, so every machine that asks gets the same plan.
//
// The rule, longest first: the tests are taken in decreasing cost (equal costs in
// increasing index), and each goes to the shard with the least cost so far (equal
// loads: the lowest shard number). When the largest shard got its last test it was
// the least loaded, so it exceeds the mean by less than that test's cost, and that
// test is no dearer than any taken before it. With at least 10 tests per shard of
// equal cost the largest shard lies within 10 % of the mean, and the tests show
// the same for mixed costs (pair and individual tests) and a few dear tests.
// Cutting the schedule into contiguous runs of equal cumulative cost would keep
// shards contiguous but can miss that bound when a dear test straddles a cut; the
// merge does not need contiguity, since every result carries its test index.
//
// More shards than tests leaves shards without a test; they are still valid
// shards whose partial files hold no results. Requires 1 <= shards <= kMaxShards.
ShardPlan planShards(const std::vector<std::uint64_t>& testCosts, std::int32_t shards);

// The test indices of shard `shard` (1 ... plan.shards), in increasing order.
std::vector<std::int64_t> testsOfShard(const ShardPlan& plan, std::int32_t shard);

// The test indices of every shard at once (index 0 for shard 1), each in
// increasing order: one pass over the plan, for callers that need many shards.
std::vector<std::vector<std::int64_t>> testsByShard(const ShardPlan& plan);

// The summed cost of every shard, index 0 for shard 1.
std::vector<std::uint64_t> shardCosts(const ShardPlan& plan, const std::vector<std::uint64_t>& testCosts);

}  // namespace ostrel
