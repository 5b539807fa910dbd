#pragma once
// power_new: the power of a test for a new individual of the alternative, one
// that takes the tested individual's place in its sample's counts and comes
// from the source population rather than from the source's estimate (see
// analytic/new_individual_law.h): P(S_new <= kappa), kappa the report's
// analytic critical value of the same test, so the residents' side is the
// report's.
//
// Which form of the markers' laws a test uses is decided by the data alone:
// the exact laws where every marker of the block is biallelic and their
// outcomes stay few (kExactOutcomeBudget), the moment-matched ones otherwise.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <tuple>
#include <vector>

#include "analytic/block_saddlepoint.h"
#include "analytic/marker_law.h"
#include "analytic/new_individual_law.h"
#include "analytic/saddlepoint.h"
#include "data/genotype_data.h"
#include "data/population_counts.h"

namespace ostrel {

// The most outcomes, summed over a test's markers, the exact laws may hold:
// beyond, each saddlepoint search would read hundreds of outcomes per marker.
inline constexpr std::size_t kExactOutcomeBudget = std::size_t{1} << 15;
// The most sums (the product of the markers' outcome counts) a test's power_new is enumerated
// exactly over; the saddlepoint beyond.
inline constexpr std::size_t kExactNewSums = std::size_t{1} << 14;

// The form the laws of a test of (sample, source) at `markers` take.
SourceSampling newPowerSampling(const GenotypeData& data, const PopulationCounts& counts, std::int32_t source,
                                const std::vector<std::int32_t>& markers);

// The members' tests of one block (sample against source at one class): the
// laws of a marker depend on the member only through its genotype there, so
// each is built once per genotype met.
struct NewPowerBlock {
  const GenotypeData* data = nullptr;
  const PopulationCounts* counts = nullptr;
  std::int32_t sample = 0;
  std::int32_t source = 0;
  std::int32_t generationClass = 0;
  std::vector<std::int32_t> markers;  // the block's, in marker order
  SourceSampling sampling = SourceSampling::kMoments;
  std::map<std::tuple<std::size_t, std::int32_t, std::int32_t>, MarkerLaw> laws;  // (position, a, b), a <= b
  std::vector<MarkerMemo> memos;                                                  // per position in markers
  std::vector<MarkerLaw> scratch;
};

NewPowerBlock newPowerBlock(const GenotypeData& data, const PopulationCounts& counts, std::int32_t sample,
                            std::int32_t source, std::int32_t generationClass,
                            const std::vector<std::int32_t>& markers);

// power_new of `individual` (a member of the block's sample) at the block's
// markers it is typed at, with the report's critical value kappa.
double newIndividualPower(NewPowerBlock& block, std::int32_t individual, double kappa);

// The law of marker m's term for an individual test of `individual` (its
// alleles replaced), or for a pair test (individual < 0: the new individual
// joins the sample).
MarkerLaw newTermLaw(const GenotypeData& data, const PopulationCounts& counts, std::int32_t sample, std::int32_t source,
                     std::int32_t generationClass, std::int32_t m, std::int32_t individual, SourceSampling sampling);

// power_new of a pair test of `sample` against `source` at `markers` with kappa.
double newPairPower(const GenotypeData& data, const PopulationCounts& counts, std::int32_t sample, std::int32_t source,
                    std::int32_t generationClass, const std::vector<std::int32_t>& markers, double kappa);

// For blocks of many markers: the moment-matched laws of an average member
// (the sample's counts scaled by (n_s - 1) / n_s for the member's removal), as
// saddlepoint parts over `markers`, for each member's K to be the block's less
// its missing markers'. One member's own alleles shift a sum over thousands of
// markers by about 1 / n_s of its spread.
SaddlepointParts averageMemberParts(const GenotypeData& data, const PopulationCounts& counts, std::int32_t sample,
                                    std::int32_t source, std::int32_t generationClass,
                                    const std::vector<std::int32_t>& markers);

// A block of many markers for power_new: its parts, its expansions and the
// member in hand, kept together since the block points into its parts.
struct NewSeriesBlock {
  SaddlepointParts parts;
  BlockSaddlepoint block;
  MemberSaddlepoint member;
};
std::unique_ptr<NewSeriesBlock> newSeriesBlock(const GenotypeData& data, const PopulationCounts& counts,
                                               std::int32_t sample, std::int32_t source, std::int32_t generationClass,
                                               const std::vector<std::int32_t>& markers);

// power_new of the member lacking the markers at `missing` (positions in the
// block's markers, ascending) with its critical value kappa.
double newSeriesPower(NewSeriesBlock& series, std::span<const std::size_t> missing, double kappa);

}  // namespace ostrel
