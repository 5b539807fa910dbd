/*
 * Lists the probability of each genotype of one marker by calling the model's genotypeProbPure.
 */
#include "support/genotype_probabilities.h"

#include "model/genotype_model.h"

namespace ostrel::testing {

std::vector<double> pureProbabilities(const std::vector<std::int32_t>& counts, std::int32_t n) {
  const auto k = static_cast<std::int32_t>(counts.size());
  std::vector<double> probabilities;
  for (std::int32_t a = 0; a < k; ++a) {
    // Starting b at a takes each unordered pair once: three alleles give 00, 01, 02, 11, 12, 22.
    for (std::int32_t b = a; b < k; ++b) probabilities.push_back(genotypeProbPure(Genotype{a, b}, counts.data(), n, k));
  }
  return probabilities;
}

}  // namespace ostrel::testing
