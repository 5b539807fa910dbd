#include "model/uniform_random.h"

namespace ostrel {
namespace {

constexpr std::int32_t kMultiplier = 16807;
constexpr std::int32_t kModulus = 2147483647;
constexpr std::int32_t kQuotient = 127773;   // kModulus / kMultiplier
constexpr std::int32_t kRemainder = 2836;    // kModulus % kMultiplier
constexpr std::int32_t kTableSize = 32;
constexpr std::int32_t kTableDivisor = 1 + (kModulus - 1) / kTableSize;  // 2^26
constexpr int kWarmUpSteps = 8;
constexpr double kScale = 1.0 / 2147483647.0;
constexpr double kUpperBound = 0.99999988;  // values above it return kUniformRandomMax

// 16807 * s mod (2^31 - 1) without overflow (Schrage's method).
std::int32_t next(std::int32_t s) {
  const std::int32_t k = s / kQuotient;
  std::int32_t result = kMultiplier * (s - k * kQuotient) - kRemainder * k;
  if (result < 0) result += kModulus;
  return result;
}

}  // namespace

double uniformRandom(UniformRandom& state) {
  if (state.seed <= 0 || state.iy == 0) {
    state.seed = -state.seed >= 1 ? -state.seed : 1;
    for (std::int32_t j = kTableSize + kWarmUpSteps - 1; j >= 0; --j) {
      state.seed = next(state.seed);
      if (j < kTableSize) state.iv[static_cast<std::size_t>(j)] = state.seed;
    }
    state.iy = state.iv[0];
  }
  state.seed = next(state.seed);
  const std::int32_t j = state.iy / kTableDivisor;
  state.iy = state.iv[static_cast<std::size_t>(j)];
  state.iv[static_cast<std::size_t>(j)] = state.seed;
  const double u = static_cast<double>(state.iy) * kScale;
  return u > kUpperBound ? kUniformRandomMax : u;
}

}  // namespace ostrel
