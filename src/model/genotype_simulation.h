#pragma once
#include <cstdint>
#include <cstdio>

#include "data/genotype.h"
#include "model/uniform_random.h"

namespace ostrel {

// Draws one genotype at a marker with k alleles by inverting the cumulative
// distribution over the genotypes (0,0), (0,1), ..., (0,k-1), (1,1), ...,
// (k-1,k-1), with half-open intervals [cum1, cum2). Takes exactly one number
// from `rng`, first. The result has a <= b.
//
// When the probabilities add up to no more than the number drawn (counts that
// do not fit n), writes the failure messages to standard output and ends the
// run through the final prompt, which flushes `report`; never returns then.

// From one population (n typed individuals, allele counts `counts`).
Genotype simulatePure(const std::int32_t* counts, std::int32_t k, std::int32_t n, UniformRandom& rng,
                      std::FILE* report);

// From mixture generation class g between A (first) and B: for g >= 1
// (hybrid - pure of A) * 0.5^(g-1) + pure of A; for g < 1 the pure
// probabilities of A, B unused.
Genotype simulateMixture(const std::int32_t* countsA, const std::int32_t* countsB, std::int32_t k,
                         std::int32_t generationClass, std::int32_t nA, std::int32_t nB, UniformRandom& rng,
                         std::FILE* report);

// The inversion behind the two functions above for a number already drawn;
// they take one number from the generator and pass it here. Separate so that
// a number can be placed exactly on an interval boundary.
Genotype drawPure(double randomNum, const std::int32_t* counts, std::int32_t k, std::int32_t n, std::FILE* report);
Genotype drawMixture(double randomNum, const std::int32_t* countsA, const std::int32_t* countsB, std::int32_t k,
                     std::int32_t generationClass, std::int32_t nA, std::int32_t nB, std::FILE* report);

// What a failed draw reports. A pure draw names the marker's last allele and
// its count and the last interval examined; a mixture draw only the number.
struct DrawFailure {
  bool pure = true;
  double randomNum = 0.0;
  std::int32_t lastAllele = 0;
  std::int32_t lastCount = 0;
  double cum1 = 0.0;
  double cum2 = 0.0;
  std::int32_t alleles = 0;
};

// The inversions without ending the run: false, with `failure` filled in, when
// no interval holds the number. For threads that must not end the process.
bool findPure(double randomNum, const std::int32_t* counts, std::int32_t k, std::int32_t n, Genotype& out,
              DrawFailure& failure);
bool findMixture(double randomNum, const std::int32_t* countsA, const std::int32_t* countsB, std::int32_t k,
                 std::int32_t generationClass, std::int32_t nA, std::int32_t nB, Genotype& out,
                 DrawFailure& failure);

// The failure messages on standard output, then the final prompt.
[[noreturn]] void reportDrawFailure(const DrawFailure& failure, std::FILE* report);

}  // namespace ostrel
