// The partition of a run's tests into shards: every test whole in exactly one
// shard, the same plan on every machine, and shards of nearly equal cost.
#include "shards/shard_plan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

namespace ostrel {
namespace {

// Costs made of runs of equal tests: {count, cost}, in schedule order.
std::vector<std::uint64_t> costsOf(const std::vector<std::pair<std::size_t, std::uint64_t>>& runs) {
  std::vector<std::uint64_t> costs;
  for (const auto& [count, cost] : runs) costs.insert(costs.end(), count, cost);
  return costs;
}

// Costs that alternate as they would in a schedule interleaving two kinds of test.
std::vector<std::uint64_t> interleaved(std::size_t count, std::uint64_t a, std::uint64_t b, std::size_t everyB) {
  std::vector<std::uint64_t> costs(count, a);
  for (std::size_t i = 0; i < count; i += everyB) costs[i] = b;
  return costs;
}

struct BalanceCase {
  std::string name;
  std::vector<std::uint64_t> costs;
  std::int32_t shards;
};

class ShardBalance : public ::testing::TestWithParam<BalanceCase> {};

TEST_P(ShardBalance, EveryTestInOneShardAndTheLargestWithinTenPercentOfTheMean) {
  const BalanceCase& c = GetParam();
  ASSERT_GE(c.costs.size(), static_cast<std::size_t>(10 * c.shards)) << "the bound holds from 10 tests per shard";
  const ShardPlan plan = planShards(c.costs, c.shards);
  ASSERT_EQ(plan.shardOfTest.size(), c.costs.size());

  std::vector<int> seen(c.costs.size(), 0);
  const std::vector<std::vector<std::int64_t>> byShard = testsByShard(plan);
  ASSERT_EQ(byShard.size(), static_cast<std::size_t>(c.shards));
  for (std::size_t shard = 0; shard < byShard.size(); ++shard) {
    EXPECT_TRUE(std::is_sorted(byShard[shard].begin(), byShard[shard].end()));
    for (const std::int64_t test : byShard[shard]) {
      ++seen[static_cast<std::size_t>(test)];
      EXPECT_EQ(plan.shardOfTest[static_cast<std::size_t>(test)], static_cast<std::int32_t>(shard + 1));
    }
  }
  EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](int n) { return n == 1; }));

  const std::vector<std::uint64_t> loads = shardCosts(plan, c.costs);
  const std::uint64_t total = std::accumulate(c.costs.begin(), c.costs.end(), std::uint64_t{0});
  ASSERT_EQ(std::accumulate(loads.begin(), loads.end(), std::uint64_t{0}), total);
  const double mean = static_cast<double>(total) / c.shards;
  const double largest = static_cast<double>(*std::max_element(loads.begin(), loads.end()));
  EXPECT_LE(largest, 1.10 * mean) << "largest/mean = " << largest / mean;
}

INSTANTIATE_TEST_SUITE_P(CostShapes, ShardBalance,
                         ::testing::Values(BalanceCase{"EqualTenPerShard", costsOf({{160, 1000}}), 16},
                                           BalanceCase{"EqualOneOver", costsOf({{161, 1000}}), 16},
                                           BalanceCase{"EqualUneven", costsOf({{137, 7}}), 7},
                                           // Pair tests draw 2 numbers per replicate and simulated individual,
                                           // individual tests 3: the two kinds in schedule order, and interleaved.
                                           BalanceCase{"PairsThenIndividuals", costsOf({{40, 2000}, {70, 3000}}), 11},
                                           BalanceCase{"MixedTwoToThree", interleaved(1000, 3, 2, 3), 97},
                                           BalanceCase{"MostlyDearWithCheapTail", costsOf({{35, 3}, {35, 2}}), 7},
                                           BalanceCase{"FewDearTests", costsOf({{5, 50}, {1000, 1}}), 10},
                                           BalanceCase{"DearTestsLast", costsOf({{1000, 1}, {5, 50}}), 10},
                                           // Population sizes of a real data set make costs that spread over a range.
                                           BalanceCase{"SpreadCosts",
                                                       [] {
                                                         std::vector<std::uint64_t> costs;
                                                         for (std::uint64_t i = 0; i < 2000; ++i)
                                                           costs.push_back(20 + (i * 7919) % 61);
                                                         return costs;
                                                       }(),
                                                       100},
                                           BalanceCase{"ManyShards", costsOf({{1'000'000, 3}, {200'000, 2}}), 100'000}),
                         [](const ::testing::TestParamInfo<BalanceCase>& test) { return test.param.name; });

TEST(ShardPlan, FollowsTheLongestFirstRuleToTheLetter) {
  // Taken as 0 (3), 2 (2), 3 (2), 1 (1), 4 (1): 0 to shard 1, 2 to shard 2, 3 to the
  // lighter shard 2, 1 to shard 1 (3 < 4), and 4 to shard 1 on equal loads of 4.
  EXPECT_EQ(planShards({3, 1, 2, 2, 1}, 2).shardOfTest, (std::vector<std::int32_t>{1, 1, 2, 2, 1}));
  // Equal costs go round the shards in index order.
  EXPECT_EQ(planShards({5, 5, 5, 5, 5}, 3).shardOfTest, (std::vector<std::int32_t>{1, 2, 3, 1, 2}));
}

TEST(ShardPlan, IsTheSameWhateverWasPlannedBefore) {
  const std::vector<std::uint64_t> costs = interleaved(5000, 3, 2, 4);
  const ShardPlan first = planShards(costs, 13);
  planShards(costs, 12);
  planShards({1, 2, 3}, 2);
  EXPECT_EQ(planShards(costs, 13).shardOfTest, first.shardOfTest);
}

TEST(ShardPlan, MoreShardsThanTestsLeavesEmptyShards) {
  const ShardPlan plan = planShards({4, 9, 4}, 5);
  EXPECT_EQ(plan.shardOfTest, (std::vector<std::int32_t>{2, 1, 3}));
  EXPECT_TRUE(testsOfShard(plan, 4).empty());
  EXPECT_TRUE(testsOfShard(plan, 5).empty());
  EXPECT_EQ(shardCosts(plan, {4, 9, 4}), (std::vector<std::uint64_t>{9, 4, 4, 0, 0}));

  const ShardPlan none = planShards({}, 3);
  EXPECT_TRUE(none.shardOfTest.empty());
  EXPECT_EQ(none.shards, 3);

  EXPECT_EQ(testsByShard(plan), (std::vector<std::vector<std::int64_t>>{{1}, {0}, {2}, {}, {}}));

  const ShardPlan one = planShards({7, 1, 7}, 1);
  EXPECT_EQ(testsOfShard(one, 1), (std::vector<std::int64_t>{0, 1, 2}));
}

}  // namespace
}  // namespace ostrel
