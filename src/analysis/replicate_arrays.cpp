/*
 * Holds the replicate sums of one test and reads critical values, tail fractions and significance
 * marks from them. There are two routes: sort all arrays once and read by position, or leave them
 * unsorted and use selection and counting. Selection reorders an array, so element r no longer
 * belongs to replicate r afterwards; both routes therefore come after all sums are complete.
 */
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

double criticalValueOfSorted(const std::vector<double>& sortedNull, std::int32_t levelDivisor) {
  const auto replications = static_cast<std::int32_t>(sortedNull.size());
  // The division truncates: R = 1000 with divisor 20 reads index 49, the fiftieth smallest. A
  // divisor above R would make the index -1 before the cast.
  return sortedNull[static_cast<std::size_t>(replications / levelDivisor - 1)];
}

double tailFraction(const std::vector<double>& sorted, double t) {
  const auto replications = static_cast<std::int32_t>(sorted.size());
  double result = 1.0;
  for (std::int32_t n = replications - 1; n >= 0; --n) {
    // Each hit overwrites the last, so the smallest position wins. For {1, 2, 2, 5} and t = 2 only
    // n = 3 qualifies, giving 0.75.
    if (t < sorted[static_cast<std::size_t>(n)]) result = static_cast<double>(n) / static_cast<double>(replications);
  }
  return result;
}

const char* significanceStars(const std::vector<double>& sortedNull, double t) {
  const auto replications = sortedNull.size();
  // Needs at least 100 values, or the unsigned index wraps around. The stricter level is tested
  // first because a value below it is normally below the 5 % point too.
  if (t < sortedNull[replications / 100 - 1]) return "  **";
  if (t < sortedNull[replications / 20 - 1]) return "  *";
  return "";
}

double orderStatistic(std::vector<double>& values, std::size_t position) {
  const auto at = values.begin() + static_cast<std::ptrdiff_t>(position);
  // Only the element at this position is guaranteed to be in its sorted place, which costs linear
  // time on average; position must be less than the size.
  std::nth_element(values.begin(), at, values.end());
  return *at;
}

double criticalValueBySelection(std::vector<double>& null, std::int32_t levelDivisor) {
  const auto replications = static_cast<std::int32_t>(null.size());
  return orderStatistic(null, static_cast<std::size_t>(replications / levelDivisor - 1));
}

std::size_t tailCountOf(const std::vector<double>& values, double t) {
  std::size_t notBelow = 0;
  // Ties with t are counted, as in tailFraction: {5, 2, 1, 2} with t = 2 counts 3.
  for (const double value : values) notBelow += !(t < value) ? 1u : 0u;
  return notBelow;
}

double tailFractionOf(const std::vector<double>& values, double t) {
  // In a sorted array the first element above t sits right after those it is
  // not below, so its position is their count (R when there is none).
  return static_cast<double>(tailCountOf(values, t)) / static_cast<double>(values.size());
}

const char* significanceStarsOf(std::vector<double>& null, double t) {
  const std::size_t replications = null.size();
  if (t < orderStatistic(null, replications / 100 - 1)) return "  **";
  // The first selection has reordered the array, which does not matter here because an order
  // statistic depends only on the values.
  if (t < orderStatistic(null, replications / 20 - 1)) return "  *";
  return "";
}

}  // namespace ostrel
