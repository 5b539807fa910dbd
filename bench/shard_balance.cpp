// The balance of a run cut into shards: reads the tests' costs (counts of random
// numbers, one per line, in schedule order) from standard input and prints, for
// each number of shards given as an argument, the largest shard's cost over the
// mean shard's cost under the plan ostrel uses (shards/shard_plan.h).
//
//   bench/shard_costs.sh DATA 10000 3 | ostrel_shard_balance 10 100 1000
//
// With --each N it prints the cost of every one of the N shards instead, one line
// "shard<TAB>cost" per shard, after a line "total<TAB>cost of all tests".
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <numeric>
#include <string>
#include <vector>

#include "shards/shard_plan.h"

int main(int argc, char** argv) {
  std::vector<std::int32_t> shardCounts;
  const bool each = argc > 1 && std::string(argv[1]) == "--each";
  for (int a = each ? 2 : 1; a < argc; ++a) {
    const std::string text = argv[a];
    std::int32_t shards = 0;
    const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), shards);
    if (status != std::errc() || end != text.data() + text.size() || shards < 1 || shards > ostrel::kMaxShards) {
      std::fprintf(stderr, "ostrel_shard_balance: '%s' is no number of shards (1 to %d)\n", argv[a],
                   ostrel::kMaxShards);
      return 2;
    }
    shardCounts.push_back(shards);
  }
  std::vector<std::uint64_t> costs;
  for (std::string line; std::getline(std::cin, line);) {
    std::uint64_t cost = 0;
    const auto [end, status] = std::from_chars(line.data(), line.data() + line.size(), cost);
    if (status != std::errc() || end != line.data() + line.size()) {
      std::fprintf(stderr, "ostrel_shard_balance: '%s' is no cost\n", line.c_str());
      return 1;
    }
    costs.push_back(cost);
  }
  const std::uint64_t total = std::accumulate(costs.begin(), costs.end(), std::uint64_t{0});
  if (each) {
    if (shardCounts.size() != 1) {
      std::fprintf(stderr, "ostrel_shard_balance: --each takes one number of shards\n");
      return 2;
    }
    std::printf("total\t%llu\n", static_cast<unsigned long long>(total));
    const std::vector<std::uint64_t> loads = ostrel::shardCosts(ostrel::planShards(costs, shardCounts[0]), costs);
    for (std::size_t k = 0; k < loads.size(); ++k) {
      std::printf("%zu\t%llu\n", k + 1, static_cast<unsigned long long>(loads[k]));
    }
    return 0;
  }
  std::printf("shards\ttests per shard\tlargest/mean\n");
  for (const std::int32_t shards : shardCounts) {
    const std::vector<std::uint64_t> loads = ostrel::shardCosts(ostrel::planShards(costs, shards), costs);
    std::uint64_t largest = 0;
    for (const std::uint64_t load : loads) largest = std::max(largest, load);
    const double mean = static_cast<double>(total) / shards;
    std::printf("%d\t%.1f\t%.4f\n", shards, static_cast<double>(costs.size()) / shards,
                mean > 0 ? static_cast<double>(largest) / mean : 1.0);
  }
  return 0;
}
