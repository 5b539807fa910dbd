#include "convert/linkage_scan.h"

#include <cstdlib>
#include <utility>

namespace ostrel::convert {

namespace {

// Sums of one population over the samples typed at both SNPs.
struct PairSums {
  std::int64_t n = 0;
  std::int64_t x = 0;
  std::int64_t y = 0;
  std::int64_t xx = 0;
  std::int64_t yy = 0;
  std::int64_t xy = 0;
};

double r2From(const std::vector<std::int8_t>& first, const std::vector<std::int8_t>& second,
              const std::vector<std::size_t>& population, std::size_t minSamples, std::vector<PairSums>& sums) {
  for (PairSums& s : sums) s = PairSums{};
  for (std::size_t k = 0; k < first.size(); ++k) {
    const std::int64_t x = first[k];
    const std::int64_t y = second[k];
    if (x < 0 || y < 0) continue;
    PairSums& s = sums[population[k]];
    ++s.n;
    s.x += x;
    s.y += y;
    s.xx += x * x;
    s.yy += y * y;
    s.xy += x * y;
  }
  // Centred on each population's mean: n * sum(xy) - sum(x) sum(y) is n times the population's
  // sum of products, exact in integers.
  double sxy = 0;
  double sxx = 0;
  double syy = 0;
  std::int64_t shared = 0;
  for (const PairSums& s : sums) {
    if (s.n < 2) continue;
    shared += s.n;
    const auto n = static_cast<double>(s.n);
    sxy += static_cast<double>(s.n * s.xy - s.x * s.y) / n;
    sxx += static_cast<double>(s.n * s.xx - s.x * s.x) / n;
    syy += static_cast<double>(s.n * s.yy - s.y * s.y) / n;
  }
  if (shared < static_cast<std::int64_t>(minSamples) || sxx <= 0 || syy <= 0) return -1;
  return sxy * sxy / (sxx * syy);
}

}  // namespace

double withinPopulationR2(const std::vector<std::int8_t>& first, const std::vector<std::int8_t>& second,
                          const std::vector<std::size_t>& population, std::size_t populations, std::size_t minSamples) {
  std::vector<PairSums> sums(populations);
  return r2From(first, second, population, minSamples, sums);
}

LinkageScan::LinkageScan(std::vector<std::size_t> population, std::size_t populations, LinkageSettings settings)
    : population_(std::move(population)), populations_(populations), settings_(settings) {}

void LinkageScan::add(std::string_view chromosome, std::int64_t position, std::vector<std::int8_t> dosages) {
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
  if (typed == 0) return;
  const double frequency = static_cast<double>(copies) / static_cast<double>(2 * typed);
  if (frequency < settings_.minMinorFrequency || frequency > 1 - settings_.minMinorFrequency) return;
  ++summary_.commonSnps;
  std::vector<PairSums> sums(populations_);
  for (const Snp& earlier : recent_) {
    if (std::llabs(position - earlier.position) > settings_.maxDistance) continue;
    const double r2 = r2From(earlier.dosages, dosages, population_, settings_.minSamples, sums);
    if (r2 < 0) continue;
    ++summary_.pairs;
    r2Sum_ += r2;
    if (r2 > settings_.threshold) ++summary_.linkedPairs;
  }
  summary_.meanR2 = summary_.pairs == 0 ? 0.0 : r2Sum_ / static_cast<double>(summary_.pairs);
  recent_.push_back(Snp{position, std::move(dosages)});
  if (recent_.size() > settings_.neighbours) recent_.pop_front();
}

}  // namespace ostrel::convert
