#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace ostrel {

// The replicate sums of one test, R each: ratios ln P(first) - ln P(second)
// for genotypes drawn from the first (PureNull) and the second (PureAlt)
// population, and ln P(first) - ln P(mixture) for genotypes drawn from the
// first population (MixNull) and from the mixture class (MixAlt).
struct ReplicateArrays {
  std::vector<double> llrPureNull;
  std::vector<double> llrPureAlt;
  std::vector<double> llrMixNull;
  std::vector<double> llrMixAlt;
};

void allocateReplicateArrays(ReplicateArrays& arrays, std::int32_t replications);

// Begins a test: every element of all four arrays set to 0.0.
void clearReplicates(ReplicateArrays& arrays);

// Finishes a test: each array sorted into ascending order.
void sortReplicates(ReplicateArrays& arrays);

// The (R / levelDivisor)-th smallest value of a sorted null array. Needs
// 1 <= levelDivisor <= R: the phases check it where they begin.
double criticalValueOfSorted(const std::vector<double>& sortedNull, std::int32_t levelDivisor);

// The fraction of elements <= t in a sorted array, by the downward scan: the
// smallest position n whose element exceeds t, over R (1.0 when none does).
double tailFraction(const std::vector<double>& sorted, double t);

// "  **" when t lies below the 1 % point of the sorted null array, "  *" when
// below the 5 % point, "" otherwise; both positions are fixed.
const char* significanceStars(const std::vector<double>& sortedNull, double t);

// The same rules without sorting: each needs one order statistic or one count,
// which give exactly what the full sort and the scans above give.

// The value a sorted copy would hold at `position`; reorders `values`.
double orderStatistic(std::vector<double>& values, std::size_t position);

// The same value found by selection, without sorting the array; reorders it.
double criticalValueBySelection(std::vector<double>& null, std::int32_t levelDivisor);

// tailFraction of the array once sorted: the elements t is not below, over R.
double tailFractionOf(const std::vector<double>& values, double t);

// The count behind tailFractionOf: the values t is not below.
std::size_t tailCountOf(const std::vector<double>& values, double t);

// significanceStars of the array once sorted.
const char* significanceStarsOf(std::vector<double>& null, double t);

}  // namespace ostrel
