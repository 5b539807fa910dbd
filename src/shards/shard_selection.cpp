/*
 * Parses the command line's "K/N" into two numbers, or gives a usage text when either part is not
 * acceptable.
 */
#include "shards/shard_selection.h"

#include <charconv>

#include "shards/shard_plan.h"

namespace ostrel {
namespace {

// A whole number of 1 to 6 digits, nothing else.
std::optional<std::int32_t> smallNumber(std::string_view digits) {
  // Six digits are enough for kMaxShards, 100000, and cannot overflow 32 bits.
  if (digits.empty() || digits.size() > 6) return std::nullopt;
  std::int32_t value = 0;
  const auto [end, status] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // from_chars stops at the first character it cannot use, so "3a" yields 3 with `end` before the
  // "a".
  if (status != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<ShardSelection> readShardSelection(std::string_view text, std::string& error) {
  const std::size_t slash = text.find('/');
  const std::optional<std::int32_t> shard =
      slash == std::string_view::npos ? std::nullopt : smallNumber(text.substr(0, slash));
  // The text is cut at the first slash, so "3/16/2" leaves "16/2" here, which smallNumber refuses.
  const std::optional<std::int32_t> shards =
      slash == std::string_view::npos ? std::nullopt : smallNumber(text.substr(slash + 1));
  if (!shard || !shards || *shards < 1 || *shards > kMaxShards || *shard < 1 || *shard > *shards) {
    error = "give K/N, the shard K of N shards, with 1 <= K <= N <= " + std::to_string(kMaxShards);
    return std::nullopt;
  }
  return ShardSelection{*shard, *shards};
}

}  // namespace ostrel
