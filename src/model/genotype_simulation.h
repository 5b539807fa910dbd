#pragma once
#include <cstdint>

#include "model/uniform_random.h"
#include "util/genotype.h"

namespace ostrel {

// Draws by inverting the cumulative distribution over the genotypes (0,0),
// (0,1), ..., (0,k-1), (1,1), ..., (k-1,k-1) of a marker with k alleles, with
// half-open intervals [cum1, cum2), for a number `randomNum` already taken from
// the generator (exactly one number per genotype). The result has a <= b.
// When the probabilities add up to no more than the number (counts that do not
// fit n), no genotype is found: the functions say so and describe the failure,
// which travels up to the run driver; they never end the run themselves.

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

// From one population (n typed individuals, allele counts `counts`). False,
// with `failure` filled in, when no interval holds the number.
bool findPure(double randomNum, const std::int32_t* counts, std::int32_t k, std::int32_t n, Genotype& out,
              DrawFailure& failure);

// From mixture generation class g between A (first) and B: for g >= 1
// (hybrid - pure of A) * 0.5^(g-1) + pure of A; for g < 1 the pure
// probabilities of A, B unused.
bool findMixture(double randomNum, const std::int32_t* countsA, const std::int32_t* countsB, std::int32_t k,
                 std::int32_t generationClass, std::int32_t nA, std::int32_t nB, Genotype& out, DrawFailure& failure);

}  // namespace ostrel
