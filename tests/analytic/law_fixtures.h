#pragma once
// Marker laws shaped like the program's: two populations' genotype
// probabilities from random allele counts, and the log-ratio terms between
// them, for the analytic tests.
#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "analytic/marker_law.h"
#include "model/genotype_model.h"
#include "model/log_ratio.h"

namespace ostrel::test {

// One marker: the genotype probabilities of the first and the second
// population and the term ln P(first) - ln P(second) of each genotype.
struct MarkerFixture {
  std::vector<double> first;
  std::vector<double> second;
  std::vector<double> terms;
};

// Allele counts of `individuals` per population drawn at random, k alleles.
inline MarkerFixture randomMarker(std::mt19937_64& rng, std::int32_t k, std::int32_t individuals) {
  std::vector<std::int32_t> countsFirst(static_cast<std::size_t>(k), 0);
  std::vector<std::int32_t> countsSecond(static_cast<std::size_t>(k), 0);
  // Allele frequencies differ between the two populations, as in real pairs.
  std::uniform_int_distribution<std::int32_t> allele(0, k - 1);
  for (std::int32_t c = 0; c < 2 * individuals; ++c) {
    ++countsFirst[static_cast<std::size_t>(std::min(allele(rng), allele(rng)))];
    ++countsSecond[static_cast<std::size_t>(allele(rng))];
  }
  MarkerFixture m;
  for (std::int32_t a = 0; a < k; ++a) {
    for (std::int32_t b = a; b < k; ++b) {
      const Genotype g{a, b};
      m.first.push_back(genotypeProbPure(g, countsFirst.data(), individuals, k));
      m.second.push_back(genotypeProbPure(g, countsSecond.data(), individuals, k));
      m.terms.push_back(logRatio(m.first.back(), m.second.back()));
    }
  }
  return m;
}

// `markers` markers with 2 to maxAlleles alleles each.
inline std::vector<MarkerFixture> randomMarkers(std::uint64_t seed, int markers, std::int32_t maxAlleles,
                                                std::int32_t individuals = 20) {
  std::mt19937_64 rng(seed);
  std::uniform_int_distribution<std::int32_t> alleles(2, maxAlleles);
  std::vector<MarkerFixture> all;
  for (int m = 0; m < markers; ++m) all.push_back(randomMarker(rng, alleles(rng), individuals));
  return all;
}

// The laws of the sum with genotypes drawn from the first (null) or the
// second (alternative) population.
inline std::vector<MarkerLaw> nullLaws(const std::vector<MarkerFixture>& markers) {
  std::vector<MarkerLaw> laws;
  for (const MarkerFixture& m : markers) laws.push_back(markerLaw(m.first, m.terms));
  return laws;
}
inline std::vector<MarkerLaw> alternativeLaws(const std::vector<MarkerFixture>& markers) {
  std::vector<MarkerLaw> laws;
  for (const MarkerFixture& m : markers) laws.push_back(markerLaw(m.second, m.terms));
  return laws;
}

}  // namespace ostrel::test
