#include "model/draw_table.h"

#include <cmath>
#include <limits>

#include "model/independent_streams.h"

namespace ostrel {

bool buildDrawTable(const double* probabilities, std::int64_t genotypes, double* cumulative, GuideSlot* guide) {
  double sum = 0.0;
  for (std::int64_t t = 0; t < genotypes; ++t) {
    const double next = sum + probabilities[t];
    if (!(next >= sum)) return false;  // also false for NaN
    sum = next;
    cumulative[t] = sum;
  }
  const std::int64_t slots = guideSlots(genotypes);
  const double slotWidth = 1.0 / static_cast<double>(slots);  // exact: a power of two
  const std::int32_t shift = guideShift(genotypes);
  std::int64_t t = 0;
  // The lower edges rise, so t carries on from slot to slot and never goes back. Sums 0.25 and 1.0
  // give four slots with guide entries 0, 1, 1, 1.
  for (std::int64_t s = 0; s < slots; ++s) {
    const double lowerEdge = static_cast<double>(s) * slotWidth;
    while (t < genotypes - 1 && cumulative[t] <= lowerEdge) ++t;
    guide[s] = static_cast<GuideSlot>(t >> shift);
  }
  // An infinite sum passes the nondecreasing test above, so it is caught here, after both tables
  // are filled.
  return std::isfinite(sum);
}

namespace {

// The least word below kLargestWord whose number reaches `sum`, or
// kLargestWord: from the word the sum suggests, stepped to the exact edge with
// the number's own arithmetic.
std::uint32_t thresholdOf(double sum) {
  const double guess = std::floor(sum * 0x1p32);
  std::uint32_t word = !(guess > 0.0)                               ? 0
                       : guess >= static_cast<double>(kLargestWord) ? kLargestWord
                                                                    : static_cast<std::uint32_t>(guess);
  while (word > 0 && uniformFromPhiloxWord(word - 1) >= sum) --word;
  while (word < kLargestWord && uniformFromPhiloxWord(word) < sum) ++word;
  return word;
}

}  // namespace

void buildWordThresholds(const DrawTable& table, std::int32_t* threshold) {
  for (std::int64_t t = 0; t < table.genotypes; ++t) threshold[t] = biasedWord(thresholdOf(table.cumulative[t]));
}

WordDrawTable wordDrawTableView(const DrawTable& table, const std::int32_t* threshold) {
  // slots = 2^k, and the slot of (w + 0.5) / 2^32 is w's top k bits: one
  // more shift than a 31-bit word of the exact stream takes.
  const std::uint32_t limit =
      table.genotypes > 0 ? static_cast<std::uint32_t>(threshold[table.genotypes - 1]) ^ 0x80000000U : 0;
  return WordDrawTable{threshold, table.guide, limit, table.streamWordShift + 1, table.shift};
}

}  // namespace ostrel
