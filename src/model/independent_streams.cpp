#include "model/independent_streams.h"

namespace ostrel {
namespace {

// Philox4x32-10 on one counter whose first two words vary, written out so
// that a loop over counters vectorises: ten rounds of two 32 x 32 -> 64-bit
// products, the key bumped between rounds (Random123's constants).
struct Block {
  std::uint32_t c0, c1, c2, c3;
};

inline Block philox10(Block c, std::uint32_t k0, std::uint32_t k1) {
  for (int round = 0; round < 10; ++round) {
    if (round > 0) {
      k0 += PHILOX_W32_0;
      k1 += PHILOX_W32_1;
    }
    const std::uint64_t p0 = static_cast<std::uint64_t>(PHILOX_M4x32_0) * c.c0;
    const std::uint64_t p1 = static_cast<std::uint64_t>(PHILOX_M4x32_1) * c.c2;
    const auto hi0 = static_cast<std::uint32_t>(p0 >> 32);
    const auto lo0 = static_cast<std::uint32_t>(p0);
    const auto hi1 = static_cast<std::uint32_t>(p1 >> 32);
    const auto lo1 = static_cast<std::uint32_t>(p1);
    c = Block{hi1 ^ c.c1 ^ k0, lo1, hi0 ^ c.c3 ^ k1, lo0};
  }
  return c;
}

}  // namespace

// The loops are compiled a second time for processors with AVX2 (eight
// products per instruction in place of two); integer arithmetic gives the same
// words either way, and the program picks the version when it starts.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define OSTREL_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define OSTREL_VECTOR_CLONES
#endif

OSTREL_VECTOR_CLONES
void replicateWords(const IndependentStream& stream, std::uint32_t markerStep, std::uint32_t firstReplicate,
                    std::size_t count, const WordLanes& out) {
  const std::uint32_t k0 = stream.seed();
  const std::uint32_t k1 = stream.phase();
  const std::uint32_t test = stream.test();
  for (std::size_t n = 0; n < count; ++n) {
    const Block w = philox10(Block{markerStep, firstReplicate + static_cast<std::uint32_t>(n), test, 0}, k0, k1);
    out.first[n] = w.c0;
    out.second[n] = w.c1;
    out.mixture[n] = w.c2;
  }
}

OSTREL_VECTOR_CLONES
void markerWords(const IndependentStream& stream, std::uint32_t replicate, std::size_t count, const WordLanes& out) {
  const std::uint32_t k0 = stream.seed();
  const std::uint32_t k1 = stream.phase();
  const std::uint32_t test = stream.test();
  for (std::size_t n = 0; n < count; ++n) {
    const Block w = philox10(Block{static_cast<std::uint32_t>(n), replicate, test, 0}, k0, k1);
    out.first[n] = w.c0;
    out.second[n] = w.c1;
    out.mixture[n] = w.c2;
  }
}

}  // namespace ostrel
