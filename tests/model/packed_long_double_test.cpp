// A logarithm kept in its ten bytes must come back bit for bit, whatever its
// value: the terms are differences of such logarithms, to the last bit.
#include "model/packed_long_double.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace ostrel {
namespace {

bool sameBits(long double a, long double b) { return std::memcmp(&a, &b, 10) == 0; }

TEST(PackedLongDouble, EveryKindOfValueComesBackBitForBit) {
  using limits = std::numeric_limits<long double>;
  const std::vector<long double> values = {0.0L,
                                           -0.0L,
                                           1.0L,
                                           -std::log(3.0L),
                                           std::log(1e-300L),
                                           limits::max(),
                                           limits::min(),
                                           limits::denorm_min(),
                                           -limits::infinity(),
                                           limits::infinity(),
                                           limits::quiet_NaN()};
  // Packed one after the other, as the tables lie, so that each is read from
  // an address that is not a multiple of its size.
  std::vector<PackedLongDouble> packed;
  for (const long double x : values) packed.push_back(packLongDouble(x));
  for (std::size_t n = 0; n < values.size(); ++n) {
    EXPECT_TRUE(sameBits(unpackLongDouble(packed[n]), values[n])) << n;
  }
}

}  // namespace
}  // namespace ostrel
