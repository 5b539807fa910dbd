#pragma once
// The pure genotype probabilities of one marker in the enumeration's order,
// for tests that build draw tables.
#include <cstdint>
#include <vector>

namespace ostrel::testing {

// From the allele counts of n typed individuals (the counts add up to 2n).
std::vector<double> pureProbabilities(const std::vector<std::int32_t>& counts, std::int32_t n);

}  // namespace ostrel::testing
