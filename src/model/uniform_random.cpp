/*
 * Seeds the shuffle table and walks the stream many words at a time: both walks open a cursor,
 * which initializes the state if needed, and close it, leaving the state as that many single draws
 * would.
 */
#include "model/uniform_random.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif

namespace ostrel {
namespace uniform_random_detail {

constexpr int kWarmUpSteps = 8;
constexpr std::int32_t kTableSize = 32;

void initialize(UniformRandom& state) {
  // The default -23 becomes 23; 0 or a positive seed becomes 1, since a zero seed would stay zero
  // at every step.
  state.seed = -state.seed >= 1 ? -state.seed : 1;
  // Of the 40 steps the first 8 are discarded, then the slots fill from 31 down to 0.
  for (std::int32_t j = kTableSize + kWarmUpSteps - 1; j >= 0; --j) {
    state.seed = nextSeed(state.seed);
    if (j < kTableSize) state.iv[static_cast<std::size_t>(j)] = state.seed;
  }
  state.iy = state.iv[0];
}

}  // namespace uniform_random_detail

void advanceUniformRandom(UniformRandom& state, std::uint64_t count) {
  // Opening a cursor may initialize the state, so a walk of zero words must leave before it.
  if (count == 0) return;
  UniformRandomCursor cursor = openUniformRandom(state);
  for (std::uint64_t n = 0; n < count; ++n) nextUniformWord(cursor);
  closeUniformRandom(cursor, state);
}

void walkUniformWordsPastCache(UniformRandom& state, std::int32_t* out, std::uint64_t count) {
  if (count == 0) return;
  UniformRandomCursor cursor = openUniformRandom(state);
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  for (std::uint64_t n = 0; n < count; ++n) _mm_stream_si32(out + n, nextUniformWord(cursor));
  _mm_sfence();  // such stores are not ordered with later ones: done before the words are handed on
#else
  for (std::uint64_t n = 0; n < count; ++n) out[n] = nextUniformWord(cursor);
#endif
  closeUniformRandom(cursor, state);
}

}  // namespace ostrel
