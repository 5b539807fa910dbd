/*
 * Computes genotype probabilities at one marker from allele counts, for one population and for a
 * cross of two, and the weight that blends the two results for later mixture classes. The
 * functions share no state, and the alleles of g must be valid indexes into the counts.
 */
#include "model/genotype_model.h"

#include <cmath>

namespace ostrel {

double genotypeProbPure(Genotype g, const std::int32_t* counts, std::int32_t n, std::int32_t k) {
  const double c = 1.0 / static_cast<double>(k);
  const double nd = static_cast<double>(n);
  const double denominator = ((nd + nd) + 1.0) * ((nd + 1.0) + (nd + 1.0));
  // The first allele drawn raises its own count by one, hence x * (x + 1). With k = 2, n = 1 and
  // counts 2 and 0 the denominator is 12, and the three genotypes get 8.75, 2.5 and 0.75 twelfths,
  // which add up to 1.
  if (g.a == g.b) {
    const double x = static_cast<double>(counts[g.a]) + c;
    return x * (x + 1.0) / denominator;
  }
  return 2.0 * (static_cast<double>(counts[g.a]) + c) * (static_cast<double>(counts[g.b]) + c) / denominator;
}

double genotypeProbHybrid(Genotype g, const std::int32_t* countsA, const std::int32_t* countsB, std::int32_t nA,
                          std::int32_t nB, std::int32_t k) {
  const double c = 1.0 / static_cast<double>(k);
  const double na = static_cast<double>(nA);
  const double nb = static_cast<double>(nB);
  const double denominator = (2.0 * na + 1.0) * (2.0 * nb + 1.0);
  const double aA = static_cast<double>(countsA[g.a]) + c;
  const double aB = static_cast<double>(countsB[g.a]) + c;
  if (g.a == g.b) return aA * aB / denominator;
  const double bA = static_cast<double>(countsA[g.b]) + c;
  const double bB = static_cast<double>(countsB[g.b]) + c;
  // Either population may have given either allele, so both ways are added.
  return (aA * bB + bA * aB) / denominator;
}

// Class 1 gives 1, the hybrid itself; class 3 gives 0.25, a quarter of the way from pure to
// hybrid.
double mixWeight(std::int32_t generationClass) { return std::pow(0.5, static_cast<double>(generationClass - 1)); }

}  // namespace ostrel
