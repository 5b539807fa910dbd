/*
 * Spreads the tests of a run over its shards by cost and answers questions about the result.
 * planShards stores one shard number per test index, and the other functions read that assignment
 * back as lists or sums. Shard numbers count from 1 while the vectors returned per shard count
 * from 0, hence the subtractions.
 */
#include "shards/shard_plan.h"

#include <algorithm>
#include <functional>
#include <numeric>
#include <queue>
#include <utility>

#include "util/invariant.h"

namespace ostrel {

// Costs {5, 3, 3, 2} over 2 shards: 5 goes to shard 1, both 3s to shard 2 (load 3, then 6), and 2
// to shard 1, which gives {1, 2, 2, 1} with loads 7 and 6.
ShardPlan planShards(const std::vector<std::uint64_t>& testCosts, std::int32_t shards) {
  OSTREL_INVARIANT(shards >= 1 && shards <= kMaxShards, "the number of shards lies in 1 ... kMaxShards");
  ShardPlan plan;
  plan.shards = shards;
  plan.shardOfTest.assign(testCosts.size(), 0);

  std::vector<std::size_t> order(testCosts.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  // Stable on equal costs, so equal tests keep increasing index order.
  std::stable_sort(order.begin(), order.end(),
                   [&testCosts](std::size_t a, std::size_t b) { return testCosts[a] > testCosts[b]; });

  // (load, shard): the least load on top, and among equal loads the lowest shard.
  using Load = std::pair<std::uint64_t, std::int32_t>;
  std::priority_queue<Load, std::vector<Load>, std::greater<>> loads;
  for (std::int32_t shard = 1; shard <= shards; ++shard) loads.emplace(0, shard);
  for (const std::size_t test : order) {
    // Copies the pair; a reference to the top would dangle after the pop.
    auto [load, shard] = loads.top();
    loads.pop();
    plan.shardOfTest[test] = shard;
    loads.emplace(load + testCosts[test], shard);
  }
  return plan;
}

std::vector<std::int64_t> testsOfShard(const ShardPlan& plan, std::int32_t shard) {
  std::vector<std::int64_t> tests;
  for (std::size_t test = 0; test < plan.shardOfTest.size(); ++test) {
    if (plan.shardOfTest[test] == shard) tests.push_back(static_cast<std::int64_t>(test));
  }
  return tests;
}

// A shard that got no test keeps its empty list, so the result has plan.shards entries.
std::vector<std::vector<std::int64_t>> testsByShard(const ShardPlan& plan) {
  std::vector<std::vector<std::int64_t>> tests(static_cast<std::size_t>(plan.shards));
  for (std::size_t test = 0; test < plan.shardOfTest.size(); ++test) {
    tests[static_cast<std::size_t>(plan.shardOfTest[test] - 1)].push_back(static_cast<std::int64_t>(test));
  }
  return tests;
}

std::vector<std::uint64_t> shardCosts(const ShardPlan& plan, const std::vector<std::uint64_t>& testCosts) {
  OSTREL_INVARIANT(testCosts.size() == plan.shardOfTest.size(), "one cost per test of the plan");
  std::vector<std::uint64_t> costs(static_cast<std::size_t>(plan.shards), 0);
  for (std::size_t test = 0; test < testCosts.size(); ++test) {
    costs[static_cast<std::size_t>(plan.shardOfTest[test] - 1)] += testCosts[test];
  }
  return costs;
}

}  // namespace ostrel
