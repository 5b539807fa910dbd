#pragma once
#include <cstdint>

#include "util/genotype.h"

namespace ostrel {

// Genotype probabilities at one marker with k alleles, from allele counts of
// n typed individuals (the counts add up to 2n), every allele carrying a prior
// weight of 1/k. The order of every operation is fixed: it decides the last
// bits of the report.

// One population: the two alleles drawn one after the other, the first added
// back before the second is drawn; denominator ((n + n) + 1) * ((n + 1) + (n + 1)).
double genotypeProbPure(Genotype g, const std::int32_t* counts, std::int32_t n, std::int32_t k);

// A first-generation hybrid: one allele from A, one from B;
// denominator (2nA + 1) * (2nB + 1).
double genotypeProbHybrid(Genotype g, const std::int32_t* countsA, const std::int32_t* countsB, std::int32_t nA,
                          std::int32_t nB, std::int32_t k);

// The weight of mixture generation class g: 0.5 to the power g - 1.
double mixWeight(std::int32_t generationClass);

// A mixture class between A and its hybrid with B: (hybrid - pure) * weight + pure,
// evaluated in exactly that order.
inline double mixtureProb(double hybrid, double pure, double weight) { return (hybrid - pure) * weight + pure; }

}  // namespace ostrel
