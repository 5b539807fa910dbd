#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel::convert {

// Linkage between neighbouring SNPs of a VCF, measured while it is converted: ostrel's tests
// assume unlinked markers, and dense SNP data break that assumption without a sign.
//
// Each biallelic SNP whose minor allele has a frequency of at least `minMinorFrequency` (over the
// samples typed) is paired with up to `neighbours` such SNPs before it on its chromosome that lie
// within `maxDistance` bases; rare SNPs, which carry little of a test's weight, can hardly show a
// high r^2 with a common one and would hide the linkage among the others. A pair's r^2 is that of the samples' genotype
// dosages (ALT copies, 0 to 2) over the samples typed at both, each dosage taken from its population's mean first, so
// that differences between populations do not pass for linkage. A pair where either SNP does not
// vary within the populations, or that fewer than `minSamples` samples share, has no r^2 and is
// not counted: a handful of samples gives a high r^2 by chance alone.
struct LinkageSettings {
  std::size_t neighbours = 10;
  std::int64_t maxDistance = 100000;  // bases, as `bcftools +prune -w 100kb`
  double threshold = 0.2;             // r^2 above which a pair counts as linked
  std::size_t minSamples = 10;        // typed at both SNPs, in populations of two or more such
  double minMinorFrequency = 0.05;
};

struct LinkageSummary {
  std::size_t snps = 0;         // biallelic records seen
  std::size_t commonSnps = 0;   // those of a minor allele frequent enough to be measured
  std::size_t pairs = 0;        // pairs with an r^2
  std::size_t linkedPairs = 0;  // those with r^2 above the threshold
  double meanR2 = 0;            // over the pairs

  double linkedShare() const {
    return pairs == 0 ? 0.0 : static_cast<double>(linkedPairs) / static_cast<double>(pairs);
  }
};

// A dosage: ALT copies 0, 1 or 2, or kNoDosage where the call is missing, half-missing or not
// diploid.
inline constexpr std::int8_t kNoDosage = -1;

// r^2 of two SNPs' dosages within populations (see above); negative when it is not defined.
// `population[k]` is sample k's population, below `populations`.
double withinPopulationR2(const std::vector<std::int8_t>& first, const std::vector<std::int8_t>& second,
                          const std::vector<std::size_t>& population, std::size_t populations,
                          std::size_t minSamples = LinkageSettings{}.minSamples);

// One SNP's dosages laid out for r^2: the samples of each population side by side (each group
// padded with zeros to a whole number of kLinkageLanes), a missing dosage as 0, with each
// population's sums over its typed samples and the positions of its missing ones. The sums over
// the samples typed at two SNPs are then these sums less the few samples missing at the other
// SNP, and one product of contiguous bytes.
inline constexpr std::size_t kLinkageLanes = 16;

struct GroupedDosages {
  struct Sums {
    std::int64_t typed = 0;
    std::int64_t value = 0;
    std::int64_t square = 0;
  };
  std::int64_t position = 0;
  std::vector<std::uint8_t> value;        // in the grouped order, 0 where missing or padding
  std::vector<Sums> sums;                 // per population
  std::vector<std::uint32_t> missing;     // grouped positions of the missing dosages, ascending
  std::vector<std::size_t> missingStart;  // per population and one beyond: its part of `missing`
};

class LinkageScan {
 public:
  LinkageScan(std::vector<std::size_t> population, std::size_t populations, LinkageSettings settings = {});

  // One biallelic SNP in file order, its dosages in the order of `population`.
  void add(std::string_view chromosome, std::int64_t position, const std::vector<std::int8_t>& dosages);

  const LinkageSummary& summary() const { return summary_; }
  const LinkageSettings& settings() const { return settings_; }

 private:
  // The grouped positions: sample order_[k] at position k, kNoSample in the padding; population p
  // from groupStart_[p] to groupStart_[p + 1].
  std::vector<std::size_t> order_;
  std::vector<std::size_t> groupStart_;
  std::size_t populations_;
  LinkageSettings settings_;
  std::string chromosome_;
  std::deque<GroupedDosages> recent_;  // the last SNPs of the chromosome, newest last
  double r2Sum_ = 0;
  LinkageSummary summary_;
};

}  // namespace ostrel::convert
