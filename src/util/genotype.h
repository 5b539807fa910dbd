#pragma once
#include <cstdint>

namespace ostrel {

// A diploid genotype at one marker: two 0-based allele indices of that marker.
// Read genotypes keep the order of their data line; simulated ones have a <= b.
// It lives below every layer: the data reads it and the model draws it, and
// neither needs the other for it.
struct Genotype {
  std::int32_t a = 0;
  std::int32_t b = 0;
};

inline bool operator==(const Genotype& x, const Genotype& y) { return x.a == y.a && x.b == y.b; }

}  // namespace ostrel
