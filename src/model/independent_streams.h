#pragma once
// The random numbers of the independent streams: every replicate of every
// test draws from its own counter-based stream, so a number depends only on
// where it is used, never on which worker computes it or in which order.
//
// Philox4x32-10 (Random123), key = (seed, phase) with phase 0 for the pair
// tests and 1 for the individual tests; counter = (marker step within the
// test, replicate index, test index in the schedule, 0). One call gives the
// up to three numbers of a replicate at a marker: lane 0 the draw from the
// first (or sample) population, lane 1 from the second (or source), lane 2
// from the mixture. A 32-bit word w stands for (w + 0.5) / 2^32: 32 random
// bits, exact in a double, strictly inside (0, 1).
#include <Random123/philox.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace ostrel {

enum class StreamPhase : std::uint32_t { kPairTests = 0, kIndividualTests = 1 };

inline double uniformFromPhiloxWord(std::uint32_t word) { return (static_cast<double>(word) + 0.5) * 0x1p-32; }

// The three numbers of one replicate at one marker step of one test.
struct MarkerNumbers {
  double first;
  double second;
  double mixture;
};

class IndependentStream {
 public:
  IndependentStream(std::uint32_t seed, StreamPhase phase, std::uint64_t testIndex)
      : key_{{seed, static_cast<std::uint32_t>(phase)}}, test_(static_cast<std::uint32_t>(testIndex)) {}

  // The raw words of (marker step, replicate).
  std::array<std::uint32_t, 4> words(std::uint32_t markerStep, std::uint32_t replicate) const {
    const r123::Philox4x32_R<10> philox;
    const r123::Philox4x32_R<10>::ctr_type counter = {{markerStep, replicate, test_, 0}};
    const r123::Philox4x32_R<10>::ctr_type out = philox(counter, key_);
    return {out.v[0], out.v[1], out.v[2], out.v[3]};
  }

  MarkerNumbers numbers(std::uint32_t markerStep, std::uint32_t replicate) const {
    const std::array<std::uint32_t, 4> w = words(markerStep, replicate);
    return MarkerNumbers{uniformFromPhiloxWord(w[0]), uniformFromPhiloxWord(w[1]), uniformFromPhiloxWord(w[2])};
  }

  std::uint32_t seed() const { return key_.v[0]; }
  std::uint32_t phase() const { return key_.v[1]; }
  std::uint32_t test() const { return test_; }

 private:
  r123::Philox4x32_R<10>::key_type key_;
  std::uint32_t test_;
};

// Many words at once, as words() gives them one by one: lanes 0, 1 and 2 of
// (markerStep[n], replicate[n]) for n < count into first[n], second[n],
// mixture[n]. Vector kernels compute 8 or 16 counters per step; integer
// arithmetic gives the same words whichever kernel runs.
struct WordLanes {
  std::uint32_t* first;
  std::uint32_t* second;
  std::uint32_t* mixture;
};

enum class WordKernel { kPortable, kAvx2, kAvx512 };

// The kernels this processor can run (the portable one always), and the
// fastest of them, which the functions below use unless told otherwise.
std::vector<WordKernel> wordKernelsOfThisProcessor();
WordKernel fastestWordKernel();

// The replicates firstReplicate ... firstReplicate + count - 1 at one marker step.
void replicateWords(const IndependentStream& stream, std::uint32_t markerStep, std::uint32_t firstReplicate,
                    std::size_t count, const WordLanes& out, WordKernel kernel = fastestWordKernel());

// One replicate at the marker steps 0 ... count - 1.
void markerWords(const IndependentStream& stream, std::uint32_t replicate, std::size_t count, const WordLanes& out,
                 WordKernel kernel = fastestWordKernel());

}  // namespace ostrel
