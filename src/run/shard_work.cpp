/*
 * Converts test outcomes between the structs of the analysis and the ShardTestResult that a
 * partial file stores. A shard run stores each outcome under its index in the schedule, and a
 * merge turns the stored results back into powers and rows.
 */
#include "run/shard_work.h"

namespace ostrel {
namespace {

// The report's stars ("  **", "  *", "") as the partial file writes them, and back.
std::string starsForPart(const char* stars) {
  const std::string text(stars);
  // The longer mark is looked for first, since "  **" also contains a single "*".
  if (text.find("**") != std::string::npos) return "**";
  return text.find('*') != std::string::npos ? "*" : "";
}

// Returns string literals, so the pointer put in a row stays valid after the stored result is
// gone.
const char* starsOfPart(const std::string& stars) {
  if (stars == "**") return "  **";
  if (stars == "*") return "  *";
  return "";
}

}  // namespace

ShardTestResult pairTestResult(std::size_t index, const TestPowers& powers) {
  return ShardTestResult{static_cast<std::int64_t>(index),
                         PairTestResult{powers.pure, powers.mixture, powers.pureCritical, powers.mixtureCritical}};
}

ShardTestResult individualTestResult(std::size_t index, const IndividualRow& row) {
  return ShardTestResult{
      static_cast<std::int64_t>(index),
      IndividualTestResult{row.observedRatio, row.tailCount, row.power, row.markers, starsForPart(row.stars)}};
}

ShardTestResult failedTestResult(std::size_t index, const DrawFailure& failure) {
  return ShardTestResult{static_cast<std::int64_t>(index), failure};
}

TestPowers powersOfResult(const PairTestResult& result) {
  TestPowers powers;
  powers.pure = result.purePower;
  powers.mixture = result.mixturePower;
  powers.pureCritical = result.pureCritical;
  powers.mixtureCritical = result.mixtureCritical;
  return powers;
}

IndividualRow rowOfResult(const IndividualTestResult& result, std::int32_t replications) {
  IndividualRow row;
  row.observedRatio = result.observedRatio;
  row.tailCount = result.tailCount;
  // The part holds no fraction, so it is computed again: 50 of 1000 gives 0.05. The casts prevent
  // an integer division, which would give 0.
  row.tailFraction = static_cast<double>(result.tailCount) / static_cast<double>(replications);
  row.power = result.power;
  row.markers = result.markers;
  row.stars = starsOfPart(result.stars);
  return row;
}

}  // namespace ostrel
