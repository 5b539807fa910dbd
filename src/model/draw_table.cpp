/*
 * Turns genotype probabilities into running sums and a guide of starting positions for draws; the
 * guide's length and the shift of its entries both follow from the genotype count, so builder and
 * reader must use the same count.
 */
#include "model/draw_table.h"

#include <cmath>
#include <limits>

namespace ostrel {

std::int64_t guideSlots(std::int64_t genotypes) {
  std::int64_t slots = 1;
  while (slots < 2 * genotypes) slots *= 2;
  return slots;
}

std::int32_t guideShift(std::int64_t genotypes) {
  // The largest position is genotypes - 1: 65,536 genotypes give 65,535 and no shift, 65,537 give
  // a shift of 1.
  std::int32_t shift = 0;
  while (((genotypes - 1) >> shift) > std::numeric_limits<GuideSlot>::max()) ++shift;
  return shift;
}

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

}  // namespace ostrel
