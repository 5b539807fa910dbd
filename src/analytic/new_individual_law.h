#pragma once
// The law of one marker's term for a new individual: the power a real
// immigrant or hybrid meets, where the report's power is that of an
// individual drawn from the estimated frequencies and absent from the counts.
//
// At the marker a genotype g is drawn as the report's alternative draws it
// (class 0: the source's pure probabilities; class c >= 1: the mixture between
// sample and source), from the counts of the data. The term is then formed
// with the counts the real test would use:
//   the sample's: `others` (the sample's counts without the tested
//     individual's alleles, or all of them for a pair test) plus g's alleles;
//   the source's: a fresh sample x' ~ Multinomial(2 n_r, p), p(a) =
//     (x_a + 1/k) / (2 n_r + 1), the model's own estimate: a real immigrant is
//     a new draw from the population, which the source's sample estimates
//     with error, not a draw from that estimate.
// With the model's prior of 1/k per allele every probability is positive, so
// every term is finite.
//
// The term of g reads only x'_a and x'_b (g = (a, b)). The law is a mixture
// over g of the law of T_g(x'), found in one of two forms:
//   kExact:   every value of x'_a and x'_b with its multinomial weight; used
//             for biallelic markers, where a genotype has 2 n_r + 1 outcomes;
//   kMoments: two outcomes per genotype, mu_g - sigma_g and mu_g + sigma_g,
//             each with half of g's weight, mu_g and sigma_g^2 the mean and
//             variance of T_g(x'). They are exact for a homozygote and at two
//             alleles; for a heterozygote at more alleles they are exact in the
//             count of the allele rarer in the source and to second order
//             (delta method) in the other's count given it,
//             x'_b | x'_a ~ Binomial(2 n_r - x'_a, p_b / (1 - p_a)).
// A sum over many markers keeps the mean and variance of each term and little
// of its shape, which is why two points stand for 2 n_r + 1.
#include <cstdint>
#include <map>
#include <span>
#include <tuple>
#include <vector>

#include "analytic/marker_law.h"

namespace ostrel {

enum class SourceSampling : std::uint8_t { kExact, kMoments };

struct NewIndividualMarker {
  std::int32_t alleles = 0;              // k
  std::span<const std::int32_t> sample;  // the sample's counts as in the data (for g's draw)
  std::int32_t sampleTyped = 0;          // n_s
  std::span<const double> others;        // the sample's counts the new individual joins
  double othersTyped = 0.0;              // their typed individuals
  std::span<const std::int32_t> source;  // the source's counts as in the data
  std::int32_t sourceTyped = 0;          // n_r
  std::int32_t generationClass = 0;
};

// Binomial(n, p) weights (p in [0, 1]) of x = from, from + 1, ..., those below
// 1e-18 of the largest left out, the rest divided by their total.
struct CountWeights {
  std::int32_t from = 0;
  std::vector<double> w;
};
CountWeights significantWeights(std::int32_t n, double p);

struct TermMoments {
  double mean = 0.0;
  double variance = 0.0;
};

// What the laws of one marker share across the members of a block (same
// sample, source, class and typed counts; the members differ only in the
// alleles they take out of the sample's counts): the source's estimate and
// count weights per allele, the draw's weight per genotype, and the moments of
// each genotype's term by its sample-side counts of a and b.
struct MarkerMemo {
  bool ready = false;
  std::vector<double> estimate;
  std::vector<CountWeights> weights;
  std::vector<double> draw;  // genotypes a <= b in enumeration order
  std::map<std::tuple<std::int32_t, std::int32_t, double, double>, TermMoments> moments;
};

// The weighted outcomes of the marker's term (weights adding up to 1),
// appended to `probabilities` and `terms` after clearing them. `memo` (may be
// null) holds what an earlier call for the same marker of the same block found.
void newIndividualOutcomes(const NewIndividualMarker& marker, SourceSampling sampling,
                           std::vector<double>& probabilities, std::vector<double>& terms, MarkerMemo* memo);

MarkerLaw newIndividualLaw(const NewIndividualMarker& marker, SourceSampling sampling);

// The number of outcomes kExact forms at this marker (before equal terms merge).
std::size_t exactOutcomeCount(std::int32_t alleles, std::int32_t sourceTyped);

}  // namespace ostrel
