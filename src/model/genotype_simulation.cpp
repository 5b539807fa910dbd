/*
 * Finds the genotype a given random number falls on by adding up probabilities until the running
 * sum passes it. Both public functions hand one shared walk a different probability function, and
 * turn a walk that ends without a hit into a filled DrawFailure and a false result. On failure the
 * genotype output is left as it was.
 */
#include "model/genotype_simulation.h"

#include "model/genotype_model.h"

namespace ostrel {
namespace {

// Walks the genotypes in enumeration order, summing `probability(g)`, and
// returns the first whose interval [cum1, cum2) holds randomNum. `cum1`/`cum2`
// are left at the last interval examined.
template <typename Probability>
bool invert(double randomNum, std::int32_t k, Probability probability, Genotype& out, double& cum1, double& cum2) {
  double cumulative = 0.0;
  for (std::int32_t a = 0; a < k; ++a) {
    for (std::int32_t b = a; b < k; ++b) {
      cum1 = cumulative;
      cumulative = cumulative + probability(Genotype{a, b});
      cum2 = cumulative;
      // A genotype of probability zero has an empty interval and cannot be chosen. A number equal
      // to a boundary goes to the genotype that starts there: with sums 0.25 and 1.0, the number
      // 0.25 gives the second.
      if (cum1 <= randomNum && randomNum < cum2) {
        out = Genotype{a, b};
        return true;
      }
    }
  }
  return false;
}

}  // namespace

bool findPure(double randomNum, const std::int32_t* counts, std::int32_t k, std::int32_t n, Genotype& out,
              DrawFailure& failure) {
  double cum1 = 0.0;
  double cum2 = 0.0;
  const auto pure = [&](Genotype x) { return genotypeProbPure(x, counts, n, k); };
  if (invert(randomNum, k, pure, out, cum1, cum2)) return true;
  const std::int32_t last = k - 1;
  // Without alleles the walk examines nothing, so both bounds stay 0, the last allele is -1 and
  // the count must not be read.
  failure = DrawFailure{true, randomNum, last, k > 0 ? counts[last] : 0, cum1, cum2, k};
  return false;
}

bool findMixture(double randomNum, const std::int32_t* countsA, const std::int32_t* countsB, std::int32_t k,
                 std::int32_t generationClass, std::int32_t nA, std::int32_t nB, Genotype& out, DrawFailure& failure) {
  double cum1 = 0.0;
  double cum2 = 0.0;
  bool found = false;
  // Below class 1 the walk uses A alone, so neither the weight nor B's counts are touched.
  if (generationClass >= 1) {
    const double weight = mixWeight(generationClass);
    const auto mixture = [&](Genotype x) {
      const double pure = genotypeProbPure(x, countsA, nA, k);
      const double hybrid = genotypeProbHybrid(x, countsA, countsB, nA, nB, k);
      return mixtureProb(hybrid, pure, weight);
    };
    found = invert(randomNum, k, mixture, out, cum1, cum2);
  } else {
    const auto pure = [&](Genotype x) { return genotypeProbPure(x, countsA, nA, k); };
    found = invert(randomNum, k, pure, out, cum1, cum2);
  }
  if (found) return true;
  // The whole record is reset first, so that nothing from an earlier failure stays in the fields a
  // mixture draw does not report.
  failure = DrawFailure{};
  failure.pure = false;
  failure.randomNum = randomNum;
  return false;
}

}  // namespace ostrel
