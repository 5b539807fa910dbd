#include "analysis/replicate_arrays.h"

#include <algorithm>

namespace ostrel {

void allocateReplicateArrays(ReplicateArrays& arrays, std::int32_t replications) {
  const auto r = static_cast<std::size_t>(replications);
  arrays.llrPureNull.assign(r, 0.0);
  arrays.llrPureAlt.assign(r, 0.0);
  arrays.llrMixNull.assign(r, 0.0);
  arrays.llrMixAlt.assign(r, 0.0);
}

void clearReplicates(ReplicateArrays& arrays) {
  std::fill(arrays.llrPureNull.begin(), arrays.llrPureNull.end(), 0.0);
  std::fill(arrays.llrPureAlt.begin(), arrays.llrPureAlt.end(), 0.0);
  std::fill(arrays.llrMixNull.begin(), arrays.llrMixNull.end(), 0.0);
  std::fill(arrays.llrMixAlt.begin(), arrays.llrMixAlt.end(), 0.0);
}

void sortReplicates(ReplicateArrays& arrays) {
  std::sort(arrays.llrPureNull.begin(), arrays.llrPureNull.end());
  std::sort(arrays.llrMixNull.begin(), arrays.llrMixNull.end());
  std::sort(arrays.llrPureAlt.begin(), arrays.llrPureAlt.end());
  std::sort(arrays.llrMixAlt.begin(), arrays.llrMixAlt.end());
}

double criticalValue(const std::vector<double>& sortedNull, std::int32_t alphaDivisor) {
  const auto replications = static_cast<std::int32_t>(sortedNull.size());
  return sortedNull[static_cast<std::size_t>(replications / alphaDivisor - 1)];
}

double tailFraction(const std::vector<double>& sorted, double t) {
  const auto replications = static_cast<std::int32_t>(sorted.size());
  double result = 1.0;
  for (std::int32_t n = replications - 1; n >= 0; --n) {
    if (t < sorted[static_cast<std::size_t>(n)]) result = static_cast<double>(n) / static_cast<double>(replications);
  }
  return result;
}

const char* significanceStars(const std::vector<double>& sortedNull, double t) {
  const auto replications = sortedNull.size();
  if (t < sortedNull[replications / 100 - 1]) return "  **";
  if (t < sortedNull[replications / 20 - 1]) return "  *";
  return "";
}

}  // namespace ostrel
