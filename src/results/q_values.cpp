/*
 * Ranks the p-values through a sorted list of their indices, then walks from the largest down,
 * keeping a running minimum.
 */
#include "results/q_values.h"

#include <algorithm>
#include <cstddef>
#include <numeric>

namespace ostrel {

std::vector<double> benjaminiHochberg(const std::vector<double>& pValues) {
  const std::size_t m = pValues.size();
  std::vector<std::size_t> order(m);
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return pValues[a] < pValues[b]; });
  std::vector<double> q(m);
  double running = 1.0;
  // For 0.01, 0.04, 0.03 the scaled values from rank 3 down are 0.04, 0.045, 0.03, so q is 0.03,
  // 0.04, 0.04.
  for (std::size_t rank = m; rank >= 1; --rank) {
    const std::size_t at = order[rank - 1];
    const double scaled = static_cast<double>(m) / static_cast<double>(rank) * pValues[at];
    running = std::min(running, scaled);
    q[at] = running;
  }
  return q;
}

}  // namespace ostrel
