/*
 * Computes the chance that a test's statistic for a new individual drawn from the source
 * population stays at or below a critical value kappa. For each marker the code gathers the allele
 * counts of sample and source, adjusts the sample's side for the member being replaced, and turns
 * the resulting outcomes into a law; the laws together give a lower tail. A NewPowerBlock caches
 * laws across the members of one sample, so it is built once and then passed to a call per member.
 * Blocks of many markers take another path: one set of saddlepoint parts for an average member,
 * from which each member's missing markers are left out.
 */
#include "analysis/new_individual_power.h"

#include <algorithm>
#include <utility>

#include "analytic/tail_distribution.h"

namespace ostrel {
namespace {

// The span views the stored counts row, one entry per allele of the marker, so it is valid only as
// long as that row is.
std::span<const std::int32_t> countsRow(const GenotypeData& data, const PopulationCounts& counts, std::int32_t p,
                                        std::int32_t m) {
  return {absFreqRow(counts, p, m), static_cast<std::size_t>(data.nalleles[static_cast<std::size_t>(m)])};
}

// The marker's record with `others` as the sample's side.
NewIndividualMarker markerRecord(const GenotypeData& data, const PopulationCounts& counts, std::int32_t sample,
                                 std::int32_t source, std::int32_t generationClass, std::int32_t m,
                                 const std::vector<double>& others, double othersTyped) {
  NewIndividualMarker marker;
  marker.alleles = data.nalleles[static_cast<std::size_t>(m)];
  marker.sample = countsRow(data, counts, sample, m);
  marker.sampleTyped = counts.indcount[popMarker(counts, sample, m)];
  marker.others = others;
  marker.othersTyped = othersTyped;
  marker.source = countsRow(data, counts, source, m);
  marker.sourceTyped = counts.indcount[popMarker(counts, source, m)];
  marker.generationClass = generationClass;
  return marker;
}

std::vector<double> sampleCounts(const GenotypeData& data, const PopulationCounts& counts, std::int32_t sample,
                                 std::int32_t m) {
  const std::span<const std::int32_t> row = countsRow(data, counts, sample, m);
  return std::vector<double>(row.begin(), row.end());
}

// Builds one marker's law after taking `removed` out of the sample's counts; with nullptr the
// sample stays whole. With counts {7, 3} over 5 typed members, removing genotype (0, 0) leaves {5,
// 3} over 4.
MarkerLaw lawWithout(const GenotypeData& data, const PopulationCounts& counts, std::int32_t sample, std::int32_t source,
                     std::int32_t generationClass, std::int32_t m, const Genotype* removed, SourceSampling sampling,
                     MarkerMemo* memo = nullptr) {
  std::vector<double> others = sampleCounts(data, counts, sample, m);
  double othersTyped = static_cast<double>(counts.indcount[popMarker(counts, sample, m)]);
  if (removed != nullptr) {
    // Two separate subtractions, so a homozygote takes 2 from a single entry. The alleles serve as
    // indices here, so the genotype must be a typed one.
    others[static_cast<std::size_t>(removed->a)] -= 1.0;
    others[static_cast<std::size_t>(removed->b)] -= 1.0;
    othersTyped -= 1.0;
  }
  std::vector<double> probabilities;
  std::vector<double> terms;
  newIndividualOutcomes(markerRecord(data, counts, sample, source, generationClass, m, others, othersTyped), sampling,
                        probabilities, terms, memo);
  return markerLaw(probabilities, terms);
}

// A power lies between the tails, where the saddlepoint is accurate: only sums of few outcomes
// are enumerated exactly, since a new individual's laws hold many more outcomes than the
// report's and their full enumeration would cost seconds and hundreds of megabytes a test.
double lowerTailAt(std::span<const MarkerLaw> laws, double kappa) {
  // Three markers of 25 outcomes each make 15625 sums, within kExactNewSums (16384), and are
  // enumerated; at 26 each, 17576 sums exceed it and 0 is passed instead.
  const std::size_t sums = exactSupportLimit(laws);
  return lowerTail(tailDistribution(laws, sums <= kExactNewSums ? sums : 0), kappa).lower;
}

}  // namespace

SourceSampling newPowerSampling(const GenotypeData& data, const PopulationCounts& counts, std::int32_t source,
                                const std::vector<std::int32_t>& markers) {
  // The sum runs over the source's typed counts alone, so one choice holds for every member of a
  // block.
  std::size_t outcomes = 0;
  for (const std::int32_t m : markers) {
    const std::int32_t k = data.nalleles[static_cast<std::size_t>(m)];
    if (k > 2) return SourceSampling::kMoments;
    outcomes += exactOutcomeCount(k, counts.indcount[popMarker(counts, source, m)]);
    // Checked inside the loop, so the remaining markers are not counted once the budget is passed;
    // a total equal to the budget still counts as exact.
    if (outcomes > kExactOutcomeBudget) return SourceSampling::kMoments;
  }
  return SourceSampling::kExact;
}

NewPowerBlock newPowerBlock(const GenotypeData& data, const PopulationCounts& counts, std::int32_t sample,
                            std::int32_t source, std::int32_t generationClass,
                            const std::vector<std::int32_t>& markers) {
  NewPowerBlock block;
  // The block keeps pointers, so data and counts must outlive it. The counts must also stay
  // unchanged, since cached laws are not rebuilt.
  block.data = &data;
  block.counts = &counts;
  block.sample = sample;
  block.source = source;
  block.generationClass = generationClass;
  block.markers = markers;
  block.sampling = newPowerSampling(data, counts, source, markers);
  // One memo per position, matching the index that newIndividualPower uses for both memos and law
  // keys.
  block.memos.resize(markers.size());
  return block;
}

MarkerLaw newTermLaw(const GenotypeData& data, const PopulationCounts& counts, std::int32_t sample, std::int32_t source,
                     std::int32_t generationClass, std::int32_t m, std::int32_t individual, SourceSampling sampling) {
  if (individual < 0) return lawWithout(data, counts, sample, source, generationClass, m, nullptr, sampling);
  // No typed check is made here: the caller must pass an individual typed at m.
  const Genotype own = genotypeAt(data, individual, m);
  return lawWithout(data, counts, sample, source, generationClass, m, &own, sampling);
}

// Looks up or builds the law of each marker the member is typed at, then takes the tail of their
// sum. The call changes the block's laws, memos and scratch, so calls on one block must not
// overlap in time.
double newIndividualPower(NewPowerBlock& block, std::int32_t individual, double kappa) {
  const GenotypeData& data = *block.data;
  std::size_t n = 0;
  for (std::size_t at = 0; at < block.markers.size(); ++at) {
    const std::int32_t m = block.markers[at];
    if (!isTyped(data, individual, m)) continue;
    const Genotype own = genotypeAt(data, individual, m);
    // Ordering the alleles lets genotypes (2, 1) and (1, 2) share one law.
    const auto key = std::make_tuple(at, std::min(own.a, own.b), std::max(own.a, own.b));
    auto hit = block.laws.find(key);
    if (hit == block.laws.end()) {
      hit = block.laws
                .emplace(key, lawWithout(data, *block.counts, block.sample, block.source, block.generationClass, m,
                                         &own, block.sampling, &block.memos[at]))
                .first;
    }
    // Scratch grows but never shrinks, and its earlier elements are overwritten in place.
    if (n == block.scratch.size()) {
      block.scratch.push_back(hit->second);
    } else {
      block.scratch[n] = hit->second;
    }
    ++n;
  }
  // Only the first n laws belong to this member; after one typed at more markers, the rest are
  // leftovers and must stay out of the sum.
  return lowerTailAt(std::span<const MarkerLaw>(block.scratch.data(), n), kappa);
}

double newPairPower(const GenotypeData& data, const PopulationCounts& counts, std::int32_t sample, std::int32_t source,
                    std::int32_t generationClass, const std::vector<std::int32_t>& markers, double kappa) {
  const SourceSampling sampling = newPowerSampling(data, counts, source, markers);
  std::vector<MarkerLaw> laws;
  laws.reserve(markers.size());
  for (const std::int32_t m : markers) {
    // Nobody is removed, so the sample's counts enter whole; each marker's law is built just once
    // here, so no memo is passed.
    laws.push_back(lawWithout(data, counts, sample, source, generationClass, m, nullptr, sampling));
  }
  return lowerTailAt(laws, kappa);
}

SaddlepointParts averageMemberParts(const GenotypeData& data, const PopulationCounts& counts, std::int32_t sample,
                                    std::int32_t source, std::int32_t generationClass,
                                    const std::vector<std::int32_t>& markers) {
  PartsBuilder builder;
  std::vector<double> probabilities;
  std::vector<double> terms;
  for (const std::int32_t m : markers) {
    std::vector<double> others = sampleCounts(data, counts, sample, m);
    const double typed = static_cast<double>(counts.indcount[popMarker(counts, sample, m)]);
    // Scaling keeps the allele frequencies while the total falls by one member's two alleles: {12,
    // 8} over 10 typed becomes {10.8, 7.2}, or 18 alleles over 9. It divides by `typed`, so each
    // marker needs at least one typed member in the sample.
    for (double& x : others) x *= (typed - 1.0) / typed;
    newIndividualOutcomes(markerRecord(data, counts, sample, source, generationClass, m, others, typed - 1.0),
                          SourceSampling::kMoments, probabilities, terms, nullptr);
    // Markers are added in the order of `markers`, which is what lets newSeriesPower name the
    // missing ones by position.
    addMarker(builder, probabilities, terms);
  }
  return finishedParts(builder);
}

std::unique_ptr<NewSeriesBlock> newSeriesBlock(const GenotypeData& data, const PopulationCounts& counts,
                                               std::int32_t sample, std::int32_t source, std::int32_t generationClass,
                                               const std::vector<std::int32_t>& markers) {
  // Allocated before it is filled, so that `parts` already has its final address when the block is
  // built from it; moving the struct afterwards would break that link.
  auto series = std::make_unique<NewSeriesBlock>();
  series->parts = averageMemberParts(data, counts, sample, source, generationClass, markers);
  series->block = blockSaddlepoint(series->parts);
  return series;
}

double newSeriesPower(NewSeriesBlock& series, std::span<const std::size_t> missing, double kappa) {
  // Must come first: both the law and the cumulants read below come from series.member, which this
  // call sets for the markers at hand. Since that member is shared state, calls on one series must
  // not overlap.
  setMember(series.block, missing, series.member);
  // Captures the series by reference and evaluates the member's cumulants at whichever t the tail
  // computation asks for.
  const CumulantsAt at = [&series](double t) { return memberCumulants(series.block, series.member, t); };
  return saddlepointLowerTail(series.member.law, at, kappa).lower;
}

}  // namespace ostrel
