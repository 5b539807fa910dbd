#pragma once
#include <array>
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

// The largest value the generator returns.
constexpr double kUniformRandomMax = 0.99999988079071044921875;

// Advances the state and returns the next number, uniform on (0, 1).
double uniformRandom(UniformRandom& state);

}  // namespace ostrel
