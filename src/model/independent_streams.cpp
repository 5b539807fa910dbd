// GCC 12's AVX-512 intrinsics start from deliberately undefined vectors, which
// its flow analysis reports as uninitialised wherever they are inlined.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "model/independent_streams.h"

#include "model/processor_features.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
// The vector kernels need the target attributes and processor checks that GCC and Clang offer on
// x86-64. Elsewhere they are left out and the portable kernel does all the work.
#define OSTREL_X86_WORD_KERNELS 1
#endif

namespace ostrel {
namespace {

// Philox4x32-10 on one counter, written out: ten rounds of two 32 x 32 ->
// 64-bit products, the key bumped between rounds (Random123's constants).
struct Block {
  // The counter on the way in and the random words on the way out: c0, c1 and c2 become lanes 0, 1
  // and 2.
  std::uint32_t c0, c1, c2, c3;
};

// Must give the same words as IndependentStream::words, which runs the library's own generator on
// the same counter and key.
inline Block philox10(Block c, std::uint32_t k0, std::uint32_t k1) {
  for (int round = 0; round < 10; ++round) {
    // The first round uses the key as given, so round r works with the key plus r times the
    // constants, modulo 2^32.
    if (round > 0) {
      k0 += PHILOX_W32_0;
      k1 += PHILOX_W32_1;
    }
    // The cast comes before the multiplication: a 32-bit product would lose the high half that the
    // round mixes in.
    const std::uint64_t p0 = static_cast<std::uint64_t>(PHILOX_M4x32_0) * c.c0;
    const std::uint64_t p1 = static_cast<std::uint64_t>(PHILOX_M4x32_1) * c.c2;
    const auto hi0 = static_cast<std::uint32_t>(p0 >> 32);
    const auto lo0 = static_cast<std::uint32_t>(p0);
    const auto hi1 = static_cast<std::uint32_t>(p1 >> 32);
    const auto lo1 = static_cast<std::uint32_t>(p1);
    // The new block is built in full from the old one before it replaces it. The low halves move
    // on unchanged, while the high halves are mixed with the other words and the key.
    c = Block{hi1 ^ c.c1 ^ k0, lo1, hi0 ^ c.c3 ^ k1, lo0};
  }
  return c;
}

// The counters of a run of words: counter n is (c0 + n * c0Step, c1 + n *
// c1Step, c2, 0), all modulo 2^32, as the public functions number them.
struct CounterRun {
  // The callers let one of c0 and c1 run and hold the other with a step of 0. c0 is the marker
  // step and c1 the replicate.
  std::uint32_t c0;
  std::uint32_t c0Step;
  std::uint32_t c1;
  std::uint32_t c1Step;
  // The test index, the same for the whole run.
  std::uint32_t c2;
  // The key words: k0 is the seed and k1 the phase.
  std::uint32_t k0;
  std::uint32_t k1;
};

// The reference for the vector kernels: whatever they do must give these words for the same run.
void portableWords(const CounterRun& run, std::size_t count, const WordLanes& out) {
  for (std::size_t n = 0; n < count; ++n) {
    const auto step = static_cast<std::uint32_t>(n);
    // Unsigned arithmetic wraps, so a run starting at c1 = 4294967295 with step 1 goes on with 0.
    // The vector kernels must wrap at the same place.
    const Block w = philox10(Block{run.c0 + step * run.c0Step, run.c1 + step * run.c1Step, run.c2, 0}, run.k0, run.k1);
    out.first[n] = w.c0;
    out.second[n] = w.c1;
    out.mixture[n] = w.c2;
  }
}

#ifdef OSTREL_X86_WORD_KERNELS
// The vector kernels hold one counter per 64-bit lane, its word in the low
// half: the unsigned 32 x 32 -> 64-bit product reads only the low halves, so
// the high halves may carry anything and a round takes two products, two
// shifts and four exclusive ors for a whole vector of counters.

// The round keys: the seed and phase bumped between rounds.
struct RoundKeys {
  // Entry r is the key of round r. The keys do not depend on the counter, so one schedule serves a
  // whole run.
  std::uint32_t k0[10];
  std::uint32_t k1[10];
};

RoundKeys roundKeys(std::uint32_t k0, std::uint32_t k1) {
  RoundKeys keys{};
  for (int round = 0; round < 10; ++round) {
    // Stored before the bump, so entry 0 is the unchanged key, as in philox10.
    keys.k0[round] = k0;
    keys.k1[round] = k1;
    k0 += PHILOX_W32_0;
    k1 += PHILOX_W32_1;
  }
  return keys;
}

// One round of philox10 on four counters, in place. Both products are taken before any word is
// overwritten, and c[1] and c[3] are read before the products replace them.
__attribute__((target("avx2"))) inline void avx2Round(__m256i (&c)[4], __m256i key0, __m256i key1) {
  const __m256i p0 = _mm256_mul_epu32(c[0], _mm256_set1_epi64x(PHILOX_M4x32_0));
  const __m256i p1 = _mm256_mul_epu32(c[2], _mm256_set1_epi64x(PHILOX_M4x32_1));
  c[0] = _mm256_xor_si256(_mm256_xor_si256(_mm256_srli_epi64(p1, 32), c[1]), key0);
  // The whole product is kept, as its low half is the new word and the high half is ignored by
  // later steps.
  c[1] = p1;
  c[2] = _mm256_xor_si256(_mm256_xor_si256(_mm256_srli_epi64(p0, 32), c[3]), key1);
  c[3] = p0;
}

// The low halves of the four lanes of a and of b, in order.
__attribute__((target("avx2"))) inline __m256i avx2LowHalves(__m256i a, __m256i b) {
  // The shuffle works within 128-bit halves and gives a0 a1 b0 b1, a2 a3 b2 b3. The permutation
  // then swaps the middle pairs, which leaves a0 to a3 followed by b0 to b3; without it the words
  // would land at the wrong replicates or markers.
  const __m256 mixed = _mm256_shuffle_ps(_mm256_castsi256_ps(a), _mm256_castsi256_ps(b), _MM_SHUFFLE(2, 0, 2, 0));
  return _mm256_permute4x64_epi64(_mm256_castps_si256(mixed), _MM_SHUFFLE(3, 1, 2, 0));
}

// Eight counters at a time, as two vectors of four whose rounds interleave.
__attribute__((target("avx2"))) void avx2Words(const CounterRun& run, std::size_t count, const WordLanes& out) {
  const RoundKeys keys = roundKeys(run.k0, run.k1);
  __m256i key0[10];
  __m256i key1[10];
  for (int round = 0; round < 10; ++round) {
    key0[round] = _mm256_set1_epi64x(keys.k0[round]);
    key1[round] = _mm256_set1_epi64x(keys.k1[round]);
  }
  const __m256i lanes = _mm256_setr_epi64x(0, 1, 2, 3);
  const __m256i c0Step = _mm256_set1_epi64x(run.c0Step);
  const __m256i c1Step = _mm256_set1_epi64x(run.c1Step);
  // A last step with fewer than eight counters left still computes eight, and the store below
  // drops the surplus.
  for (std::size_t n = 0; n < count; n += 8) {
    // Lanes hold the indexes n to n + 3, and atHigh holds n + 4 to n + 7.
    const __m256i at = _mm256_add_epi64(_mm256_set1_epi64x(static_cast<long long>(n)), lanes);
    const __m256i atHigh = _mm256_add_epi64(at, _mm256_set1_epi64x(4));
    // The sum may carry into the high half of its lane. The low half is then the counter modulo
    // 2^32, as in portableWords.
    __m256i low[4] = {_mm256_add_epi64(_mm256_set1_epi64x(run.c0), _mm256_mul_epu32(at, c0Step)),
                      _mm256_add_epi64(_mm256_set1_epi64x(run.c1), _mm256_mul_epu32(at, c1Step)),
                      _mm256_set1_epi64x(run.c2), _mm256_setzero_si256()};
    __m256i high[4] = {_mm256_add_epi64(_mm256_set1_epi64x(run.c0), _mm256_mul_epu32(atHigh, c0Step)),
                       _mm256_add_epi64(_mm256_set1_epi64x(run.c1), _mm256_mul_epu32(atHigh, c1Step)),
                       _mm256_set1_epi64x(run.c2), _mm256_setzero_si256()};
    for (int round = 0; round < 10; ++round) {
      avx2Round(low, key0[round], key1[round]);
      avx2Round(high, key0[round], key1[round]);
    }
    // The fourth word of each block is not gathered, since a replicate needs at most three numbers
    // at a marker.
    const __m256i words[3] = {avx2LowHalves(low[0], high[0]), avx2LowHalves(low[1], high[1]),
                              avx2LowHalves(low[2], high[2])};
    std::uint32_t* lanesOut[3] = {out.first + n, out.second + n, out.mixture + n};
    // The unaligned store lets the output arrays start at any element.
    if (count - n >= 8) {
      for (int l = 0; l < 3; ++l) _mm256_storeu_si256(reinterpret_cast<__m256i*>(lanesOut[l]), words[l]);
    } else {
      // The remaining words go through a buffer so that nothing is written past count. With count
      // = 11 the second step computes eight words per lane and copies three.
      alignas(32) std::uint32_t last[8];
      for (int l = 0; l < 3; ++l) {
        _mm256_store_si256(reinterpret_cast<__m256i*>(last), words[l]);
        for (std::size_t i = 0; i < count - n; ++i) lanesOut[l][i] = last[i];
      }
    }
  }
}

// The same round as avx2Round on eight counters, with the same order of reads and overwrites; one
// ternary operation does the work of two exclusive ors.
__attribute__((target("avx512f"))) inline void avx512Round(__m512i (&c)[4], __m512i key0, __m512i key1) {
  const __m512i p0 = _mm512_mul_epu32(c[0], _mm512_set1_epi64(PHILOX_M4x32_0));
  const __m512i p1 = _mm512_mul_epu32(c[2], _mm512_set1_epi64(PHILOX_M4x32_1));
  c[0] = _mm512_ternarylogic_epi64(_mm512_srli_epi64(p1, 32), c[1], key0, 0x96);  // a ^ b ^ c
  c[1] = p1;
  c[2] = _mm512_ternarylogic_epi64(_mm512_srli_epi64(p0, 32), c[3], key1, 0x96);
  c[3] = p0;
}

// The counters n ... n + 8 kVectors - 1 as kVectors vectors of eight whose
// rounds interleave: a round's product waits on the one before it, and
// chains side by side keep the multipliers busy. Stores the first `keep`.
struct Avx512Keys {
  __m512i key0[10];
  __m512i key1[10];
};

template <std::size_t kVectors>
__attribute__((target("avx512f"))) inline void avx512Block(const CounterRun& run, const Avx512Keys& keys, std::size_t n,
                                                           std::size_t keep, const WordLanes& out) {
  const __m512i lanes = _mm512_setr_epi64(0, 1, 2, 3, 4, 5, 6, 7);
  __m512i c[kVectors][4];
  for (std::size_t v = 0; v < kVectors; ++v) {
    const __m512i at = _mm512_add_epi64(_mm512_set1_epi64(static_cast<long long>(n + 8 * v)), lanes);
    c[v][0] = _mm512_add_epi64(_mm512_set1_epi64(run.c0), _mm512_mul_epu32(at, _mm512_set1_epi64(run.c0Step)));
    c[v][1] = _mm512_add_epi64(_mm512_set1_epi64(run.c1), _mm512_mul_epu32(at, _mm512_set1_epi64(run.c1Step)));
    c[v][2] = _mm512_set1_epi64(run.c2);
    c[v][3] = _mm512_setzero_si512();
  }
  for (int round = 0; round < 10; ++round) {
    for (std::size_t v = 0; v < kVectors; ++v) avx512Round(c[v], keys.key0[round], keys.key1[round]);
  }
  std::uint32_t* lanesOut[3] = {out.first + n, out.second + n, out.mixture + n};
  for (int l = 0; l < 3; ++l) {
    if (keep == 8 * kVectors) {
      for (std::size_t v = 0; v < kVectors; ++v) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(lanesOut[l] + 8 * v), _mm512_cvtepi64_epi32(c[v][l]));
      }
    } else {
      alignas(32) std::uint32_t last[8 * kVectors];
      for (std::size_t v = 0; v < kVectors; ++v) {
        _mm256_store_si256(reinterpret_cast<__m256i*>(last + 8 * v), _mm512_cvtepi64_epi32(c[v][l]));
      }
      for (std::size_t i = 0; i < keep; ++i) lanesOut[l][i] = last[i];
    }
  }
}

// Thirty-two counters at a time, then the rest in as few vectors as it needs.
__attribute__((target("avx512f"))) void avx512Words(const CounterRun& run, std::size_t count, const WordLanes& out) {
  const RoundKeys keys = roundKeys(run.k0, run.k1);
  Avx512Keys vectorKeys;
  for (int round = 0; round < 10; ++round) {
    vectorKeys.key0[round] = _mm512_set1_epi64(keys.k0[round]);
    vectorKeys.key1[round] = _mm512_set1_epi64(keys.k1[round]);
  }
  std::size_t n = 0;
  for (; count - n >= 32; n += 32) avx512Block<4>(run, vectorKeys, n, 32, out);
  const std::size_t rest = count - n;
  if (rest > 16) {
    avx512Block<4>(run, vectorKeys, n, rest, out);
  } else if (rest > 8) {
    avx512Block<2>(run, vectorKeys, n, rest, out);
  } else if (rest > 0) {
    avx512Block<1>(run, vectorKeys, n, rest, out);
  }
}
#endif

// The processor must support the kernel asked for, as nothing is checked here; take it from
// wordKernelsOfThisProcessor or fastestWordKernel.
void wordsWith(WordKernel kernel, const CounterRun& run, std::size_t count, const WordLanes& out) {
  switch (kernel) {
#ifdef OSTREL_X86_WORD_KERNELS
    case WordKernel::kAvx512:
      avx512Words(run, count, out);
      return;
    case WordKernel::kAvx2:
      avx2Words(run, count, out);
      return;
#endif
    // Takes the portable kernel, and also the vector kernels in a build that does not contain
    // them.
    default:
      portableWords(run, count, out);
      return;
  }
}

}  // namespace

std::vector<WordKernel> wordKernelsOfThisProcessor() {
  std::vector<WordKernel> kernels{WordKernel::kPortable};
#ifdef OSTREL_X86_WORD_KERNELS
  if (processorFeatures().avx2) kernels.push_back(WordKernel::kAvx2);
  if (processorFeatures().avx512f) kernels.push_back(WordKernel::kAvx512);
#endif
  return kernels;
}

// The list runs from the slowest kernel to the fastest.
WordKernel fastestWordKernel() {
  static const WordKernel fastest = wordKernelsOfThisProcessor().back();
  return fastest;
}

void replicateWords(const IndependentStream& stream, std::uint32_t markerStep, std::uint32_t firstReplicate,
                    std::size_t count, const WordLanes& out, WordKernel kernel) {
  // The marker step stands still and the replicate runs: firstReplicate = 100 and count = 3 give
  // the counters for replicates 100, 101 and 102.
  wordsWith(kernel, CounterRun{markerStep, 0, firstReplicate, 1, stream.test(), stream.seed(), stream.phase()}, count,
            out);
}

void markerWords(const IndependentStream& stream, std::uint32_t replicate, std::size_t count, const WordLanes& out,
                 WordKernel kernel) {
  // Here the marker step runs from 0 and the replicate stands still. Where the two functions cover
  // the same marker step and replicate they form the same counter, and so give the same words.
  wordsWith(kernel, CounterRun{0, 1, replicate, 0, stream.test(), stream.seed(), stream.phase()}, count, out);
}

}  // namespace ostrel
