#pragma once
// False discovery rate adjustment of a family of p-values.
#include <vector>

namespace ostrel {

// The Benjamini-Hochberg q-values of `pValues`, in their order: with the m values sorted
// ascending, the value of rank k gets min over ranks j >= k of (m / j) * p_(j), capped at 1.
// Equal p-values get equal q-values, and the q-values never fall as the p-values rise. The
// product is formed as (m / j) * p, as R's p.adjust forms it, so both give the same doubles.
std::vector<double> benjaminiHochberg(const std::vector<double>& pValues);

}  // namespace ostrel
