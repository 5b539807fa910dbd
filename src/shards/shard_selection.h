#pragma once
// The shard a run computes, as the command line names it: "K/N".
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ostrel {

struct ShardSelection {
  std::int32_t shard = 1;   // K, 1 ... shards
  std::int32_t shards = 1;  // N, 1 ... kMaxShards
};

// Reads "K/N" (decimal digits only, no sign, no blanks) with 1 <= K <= N <=
// kMaxShards. Nothing when the text is not such a pair; `error` then tells what
// is accepted, for a usage message.
std::optional<ShardSelection> readShardSelection(std::string_view text, std::string& error);

}  // namespace ostrel
