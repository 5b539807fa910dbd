#pragma once
// The marker laws of the engine's tests: for a pair test or an individual
// test, the law of each marker's term under the null and the alternative, built
// from the model exactly as the simulation draws genotypes and sums terms, so
// that the analytic tails are those of the simulated sums.
//
// At each marker of a test the simulation draws a genotype (a <= b, in the
// enumeration order of the marker's k alleles) from
//   the null:        the first population's pure probabilities,
//   the alternative: the second population's pure probabilities (a pure
//                    ratio) or the mixture class's probabilities (a mixture
//                    ratio, classes >= 1),
// and adds the term ln P_first(g) - ln P_second(g), or ln P_first(g) -
// ln P_mixture(g), rounded once (logRatio). A term is skipped (adds 0) unless a
// guard probability is positive: for a pair test the divisor's, for an
// individual test the first population's.
#include <cstdint>
#include <vector>

#include "analytic/marker_law.h"
#include "analytic/saddlepoint.h"
#include "data/genotype_data.h"
#include "data/population_counts.h"

namespace ostrel {

// Which ratio a test sums: between the two populations, or between the first
// population and the mixture class.
enum class RatioKind : std::uint8_t { kPure, kMixture };

// Which probability must be positive for a term to count.
enum class LawGuard : std::uint8_t { kDivisorPositive, kFirstPositive };

struct TestLaws {
  std::vector<std::int32_t> markers;  // the markers summed, in marker order
  std::vector<MarkerLaw> null;
  std::vector<MarkerLaw> alternative;
};

// The laws at the given markers (in that order) for first and second
// population, class and kind. A mixture ratio needs generationClass >= 1.
TestLaws testLaws(const GenotypeData& data, const PopulationCounts& counts, std::int32_t first, std::int32_t second,
                  std::int32_t generationClass, RatioKind kind, LawGuard guard,
                  const std::vector<std::int32_t>& markers);

// The saddlepoint parts of the laws testLaws gives, built straight from the
// model (see PartsBuilder) with double logarithms: for tests of many markers,
// whose sums the saddlepoint approximates anyway, where two long double
// logarithms per term and a law per marker would cost more than the tails.
struct TestParts {
  SaddlepointParts null;
  SaddlepointParts alternative;
};
TestParts approximateTestParts(const GenotypeData& data, const PopulationCounts& counts, std::int32_t first,
                               std::int32_t second, std::int32_t generationClass, RatioKind kind, LawGuard guard,
                               const std::vector<std::int32_t>& markers);

// A pair test of `first` against `second` at class generationClass: the
// markers both populations have data at; the pure ratio, or the mixture ratio
// (classes >= 1) whose power the report gives for that class.
TestLaws pairTestLaws(const GenotypeData& data, const PopulationCounts& counts, std::int32_t first, std::int32_t second,
                      std::int32_t generationClass, RatioKind kind);

// An individual of population `sample` against population `source` at class
// generationClass: the markers the individual is typed at and both populations
// have data at; the ratio its row reports (pure at class 0, mixture above).
TestLaws individualTestLaws(const GenotypeData& data, const PopulationCounts& counts, std::int32_t individual,
                            std::int32_t sample, std::int32_t source, std::int32_t generationClass);

// The individual's observed ratio, summed as its row sums it: the genotype as
// read (alleles in the order of its line), no guard, marker after marker.
double individualObservedRatio(const GenotypeData& data, const PopulationCounts& counts, std::int32_t individual,
                               std::int32_t sample, std::int32_t source, std::int32_t generationClass);

}  // namespace ostrel
