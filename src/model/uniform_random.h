#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

namespace ostrel {

// State of the run's one random generator: a multiplicative congruential
// generator (16807, modulus 2^31 - 1) behind a 32-entry shuffle table. A plain
// value: copying it snapshots the stream. Every run starts from seed -23.
struct UniformRandom {
  std::int32_t seed = -23;
  std::array<std::int32_t, 32> iv{};
  std::int32_t iy = 0;
};

// The generator started from seed n (1 ... 2^31 - 2) exactly as every run
// starts from 23: the state holds -n until the first number is drawn.
inline UniformRandom seededRandom(std::int32_t n) {
  UniformRandom state;
  state.seed = -n;
  return state;
}

inline bool operator==(const UniformRandom& a, const UniformRandom& b) {
  return a.seed == b.seed && a.iy == b.iy && a.iv == b.iv;
}

// The largest value the generator returns.
constexpr double kUniformRandomMax = 0.99999988079071044921875;

namespace uniform_random_detail {

constexpr std::uint64_t kModulus = 2147483647;  // 2^31 - 1
constexpr std::uint64_t kMultiplier = 16807;
constexpr int kTableShift = 26;  // 32 slots over 1 ... 2^31 - 2
constexpr double kScale = 1.0 / 2147483647.0;
constexpr double kUpperBound = 0.99999988;  // values above it return kUniformRandomMax

// 16807 * s mod (2^31 - 1) for 0 < s < 2^31 - 1: the product has at most 46
// bits, and 2^31 = 1 modulo the modulus, so high and low part add up.
inline std::int32_t nextSeed(std::int32_t s) {
  const std::uint64_t product = static_cast<std::uint64_t>(s) * kMultiplier;
  std::uint64_t folded = (product & kModulus) + (product >> 31);
  if (folded >= kModulus) folded -= kModulus;
  return static_cast<std::int32_t>(folded);
}

// Seeds the shuffle table: needed before the first number and whenever the
// seed has been set to a value <= 0.
void initialize(UniformRandom& state);

inline std::int32_t step(UniformRandom& state) {
  if (state.seed <= 0 || state.iy == 0) [[unlikely]] {
    initialize(state);
  }
  state.seed = nextSeed(state.seed);
  const auto j = static_cast<std::size_t>(state.iy >> kTableShift);
  state.iy = state.iv[j];
  state.iv[j] = state.seed;
  return state.iy;
}

}  // namespace uniform_random_detail

// The generator's output in two halves, so that a stretch of the stream can
// be stored compactly and turned into numbers later: the next word, and the
// number a word stands for.
inline std::int32_t nextUniformWord(UniformRandom& state) { return uniform_random_detail::step(state); }

inline double uniformFromWord(std::int32_t word) {
  using namespace uniform_random_detail;
  const double u = static_cast<double>(word) * kScale;
  return u > kUpperBound ? kUniformRandomMax : u;
}

// Advances the state and returns the next number, uniform on (0, 1).
inline double uniformRandom(UniformRandom& state) { return uniformFromWord(nextUniformWord(state)); }

// Advances the state exactly as `count` calls of uniformRandom would.
void advanceUniformRandom(UniformRandom& state, std::uint64_t count);

}  // namespace ostrel
