#pragma once
// How long a run's simulation will take, judged before it starts from its count
// of random numbers (known in advance) and the genotypes of each marker: a marker
// with very many alleles is drawn by walking its genotypes, one walk per random
// number, and a run of it can take hours on a file of a few kilobytes.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "data/genotype_data.h"

namespace ostrel {

struct RunTimeEstimate {
  double seconds = 0;                // wall time on the run's threads
  std::vector<std::int32_t> costly;  // 0-based markers, dearest first, that take most of it
};

// The estimate for `draws` random numbers on `threads` threads: a few nanoseconds of one core per
// number, and at a marker without tables (`tabled`, per marker, as the engine plans them) half a
// walk of its genotypes per number.
RunTimeEstimate estimateRunTime(const GenotypeData& data, const std::vector<std::uint8_t>& tabled, std::uint64_t draws,
                                int threads);

// The notice for a run expected to take more than five minutes, naming the markers that drive it;
// nullopt for a shorter one.
std::optional<std::string> longRunNotice(const GenotypeData& data, const RunTimeEstimate& estimate);

}  // namespace ostrel
