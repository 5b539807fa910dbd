/*
 * Measures r^2 between neighbouring SNPs from genotype dosages centred within each population. A
 * scan works out its sample grouping once and lays out each SNP in that order, so two SNPs can be
 * multiplied position by position. r2From combines each SNP's own sums, corrected for samples
 * missing at the other, with the product sum over whole lanes. LinkageScan::add filters each SNP,
 * pairs it with those kept in recent_ and updates the summary; SNPs of one chromosome must arrive
 * together, since a change of chromosome empties recent_.
 */
#include "convert/linkage_scan.h"

#include <cstdlib>
#include <utility>

namespace ostrel::convert {

namespace {

constexpr std::size_t kNoSample = static_cast<std::size_t>(-1);

// The samples grouped by population (each group in sample order, padded to whole lanes) and
// where each group starts.
void groupSamples(const std::vector<std::size_t>& population, std::size_t populations, std::vector<std::size_t>& order,
                  std::vector<std::size_t>& groupStart) {
  std::vector<std::size_t> size(populations, 0);
  for (const std::size_t p : population) ++size[p];
  groupStart.assign(populations + 1, 0);
  for (std::size_t p = 0; p < populations; ++p) {
    // Each group is rounded up to whole lanes: with 16 lanes, groups of 17 and 3 samples take 32
    // and 16 positions, so groupStart becomes 0, 32, 48. An empty population takes none.
    groupStart[p + 1] = groupStart[p] + (size[p] + kLinkageLanes - 1) / kLinkageLanes * kLinkageLanes;
  }
  // Holds each population's first free position; taking samples in ascending k keeps their order
  // within the group and leaves the padding at its end.
  std::vector<std::size_t> next(groupStart.begin(), groupStart.end() - 1);
  order.assign(groupStart.back(), kNoSample);
  for (std::size_t k = 0; k < population.size(); ++k) order[next[population[k]]++] = k;
}

GroupedDosages grouped(const std::vector<std::int8_t>& dosages, const std::vector<std::size_t>& order,
                       const std::vector<std::size_t>& groupStart, std::int64_t position) {
  GroupedDosages snp;
  snp.position = position;
  snp.value.resize(order.size());
  const std::size_t populations = groupStart.size() - 1;
  snp.sums.resize(populations);
  snp.missingStart.assign(populations + 1, 0);
  for (std::size_t p = 0; p < populations; ++p) {
    std::int64_t typed = 0;
    std::int64_t value = 0;
    std::int64_t square = 0;
    for (std::size_t k = groupStart[p]; k < groupStart[p + 1]; ++k) {
      if (order[k] == kNoSample) break;  // the padding
      const std::int8_t dosage = dosages[order[k]];
      if (dosage < 0) {
        // The value stays at the 0 from resize, and k only grows, so the list comes out ascending,
        // which sumsTypedAtBoth needs.
        snp.missing.push_back(static_cast<std::uint32_t>(k));
        continue;
      }
      snp.value[k] = static_cast<std::uint8_t>(dosage);
      ++typed;
      value += dosage;
      square += dosage * dosage;
    }
    snp.sums[p] = GroupedDosages::Sums{typed, value, square};
    snp.missingStart[p + 1] = snp.missing.size();
  }
  return snp;
}

// Sums of one population over the samples typed at both SNPs.
struct PairSums {
  std::int64_t n = 0;
  std::int64_t x = 0;
  std::int64_t y = 0;
  std::int64_t xx = 0;
  std::int64_t yy = 0;
  std::int64_t xy = 0;
};

// Sum of products over positions [begin, end), whole lanes: a missing dosage and the padding
// are 0 and add nothing. Each lane's 16-bit sum of at most 4 a sample stays exact over 2^14
// lanes' worth; the loops become vector code.
std::int64_t productSum(const std::uint8_t* first, const std::uint8_t* second, std::size_t begin, std::size_t end) {
  constexpr std::size_t kSpan = kLinkageLanes << 14;
  std::int64_t total = 0;
  for (std::size_t from = begin; from < end; from += kSpan) {
    const std::size_t to = end - from > kSpan ? from + kSpan : end;
    std::uint16_t lanes[kLinkageLanes] = {};
    for (std::size_t k = from; k < to; k += kLinkageLanes) {
      for (std::size_t j = 0; j < kLinkageLanes; ++j) {
        lanes[j] = static_cast<std::uint16_t>(lanes[j] + first[k + j] * second[k + j]);
      }
    }
    for (const std::uint16_t lane : lanes) total += lane;
  }
  return total;
}

// Population p's sums of `snp` over its typed samples that are typed at `other` too: less the
// samples missing at `other` alone (both lists ascending).
void sumsTypedAtBoth(const GroupedDosages& snp, const GroupedDosages& other, std::size_t p, std::int64_t& n,
                     std::int64_t& value, std::int64_t& square) {
  n = snp.sums[p].typed;
  value = snp.sums[p].value;
  square = snp.sums[p].square;
  // Both lists are walked once, side by side. With 3 and 7 missing here and 3 and 5 at the other
  // SNP, 3 is passed over because the typed sums never held it, while 5 takes one sample and its
  // dosage off.
  std::size_t own = snp.missingStart[p];
  for (std::size_t j = other.missingStart[p]; j < other.missingStart[p + 1]; ++j) {
    const std::uint32_t k = other.missing[j];
    while (own < snp.missingStart[p + 1] && snp.missing[own] < k) ++own;
    if (own < snp.missingStart[p + 1] && snp.missing[own] == k) continue;  // missing at both
    --n;
    value -= snp.value[k];
    square -= snp.value[k] * snp.value[k];
  }
}

double r2From(const GroupedDosages& first, const GroupedDosages& second, const std::vector<std::size_t>& groupStart,
              std::size_t minSamples) {
  // Centred on each population's mean: n * sum(xy) - sum(x) sum(y) is n times the population's
  // sum of products, exact in integers.
  double sxy = 0;
  double sxx = 0;
  double syy = 0;
  std::int64_t shared = 0;
  for (std::size_t p = 0; p + 1 < groupStart.size(); ++p) {
    PairSums s;
    sumsTypedAtBoth(first, second, p, s.n, s.x, s.xx);
    std::int64_t n = 0;
    sumsTypedAtBoth(second, first, p, n, s.y, s.yy);
    // A single sample has no deviation from its own mean, and with none the division below would
    // be by zero; such a population does not count towards shared either.
    if (s.n < 2) continue;
    s.xy = productSum(first.value.data(), second.value.data(), groupStart[p], groupStart[p + 1]);
    shared += s.n;
    const auto count = static_cast<double>(s.n);
    // For dosages 0, 1, 2 at both SNPs, n is 3, the sums are 3 and the products 5, so each of the
    // three terms is (15 - 9) / 3 = 2 and r^2 is 4 / 4 = 1.
    sxy += static_cast<double>(s.n * s.xy - s.x * s.y) / count;
    sxx += static_cast<double>(s.n * s.xx - s.x * s.x) / count;
    syy += static_cast<double>(s.n * s.yy - s.y * s.y) / count;
  }
  // A defined r^2 cannot be negative, so -1 is free to mean that there is none; add skips such
  // pairs.
  if (shared < static_cast<std::int64_t>(minSamples) || sxx <= 0 || syy <= 0) return -1;
  return sxy * sxy / (sxx * syy);
}

}  // namespace

double withinPopulationR2(const std::vector<std::int8_t>& first, const std::vector<std::int8_t>& second,
                          const std::vector<std::size_t>& population, std::size_t populations, std::size_t minSamples) {
  std::vector<std::size_t> order;
  std::vector<std::size_t> groupStart;
  groupSamples(population, populations, order, groupStart);
  return r2From(grouped(first, order, groupStart, 0), grouped(second, order, groupStart, 0), groupStart, minSamples);
}

LinkageScan::LinkageScan(std::vector<std::size_t> population, std::size_t populations, LinkageSettings settings)
    : populations_(populations), settings_(settings) {
  groupSamples(population, populations_, order_, groupStart_);
}

void LinkageScan::add(std::string_view chromosome, std::int64_t position, const std::vector<std::int8_t>& dosages) {
  if (chromosome != chromosome_) {
    chromosome_ = std::string(chromosome);
    recent_.clear();
  }
  ++summary_.snps;
  std::int64_t copies = 0;
  std::int64_t typed = 0;
  for (const std::int8_t dosage : dosages) {
    if (dosage < 0) continue;
    copies += dosage;
    ++typed;
  }
  // The SNP is already counted in snps, but with no typed sample the frequency would be a division
  // by zero.
  if (typed == 0) return;
  const double frequency = static_cast<double>(copies) / static_cast<double>(2 * typed);
  // ALT may be the commoner allele, so both ends are cut. With a minimum of 0.05, one copy among
  // 10 typed samples (1 / 20) is still kept.
  if (frequency < settings_.minMinorFrequency || frequency > 1 - settings_.minMinorFrequency) return;
  ++summary_.commonSnps;
  GroupedDosages snp = grouped(dosages, order_, groupStart_, position);
  for (const GroupedDosages& earlier : recent_) {
    // The distance is absolute and the loop goes on, so positions need not ascend; a SNP too far
    // away still holds its place in recent_.
    if (std::llabs(position - earlier.position) > settings_.maxDistance) continue;
    const double r2 = r2From(earlier, snp, groupStart_, settings_.minSamples);
    if (r2 < 0) continue;
    ++summary_.pairs;
    r2Sum_ += r2;
    if (r2 > settings_.threshold) ++summary_.linkedPairs;
  }
  summary_.meanR2 = summary_.pairs == 0 ? 0.0 : r2Sum_ / static_cast<double>(summary_.pairs);
  // Stored only after the loop, so a SNP is not paired with itself; the oldest one leaves once the
  // limit is passed.
  recent_.push_back(std::move(snp));
  if (recent_.size() > settings_.neighbours) recent_.pop_front();
}

}  // namespace ostrel::convert
