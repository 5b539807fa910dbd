#pragma once
// A long double kept in the ten bytes that hold its value. x86 extended
// precision occupies 10 of the 16 bytes the type takes in memory; the tables
// keep one logarithm per genotype and population, so the padding would be over
// a third of them.
#include <cstring>
#include <limits>

namespace ostrel {

static_assert(std::numeric_limits<long double>::digits == 64 && sizeof(long double) >= 10,
              "packing assumes x86 extended precision: a 64-bit significand in the first ten bytes");

struct PackedLongDouble {
  unsigned char bytes[10];
};
static_assert(sizeof(PackedLongDouble) == 10);

inline PackedLongDouble packLongDouble(long double x) {
  PackedLongDouble packed;
  std::memcpy(packed.bytes, &x, sizeof(packed.bytes));
  return packed;
}

inline long double unpackLongDouble(const PackedLongDouble& packed) {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  // Loaded in place: a copy into a long double is two stores that the
  // ten-byte load after them cannot take its bytes from, and waits for.
  long double x;
  asm("fldt %1" : "=t"(x) : "m"(packed));
  return x;
#else
  long double x = 0.0L;
  std::memcpy(&x, packed.bytes, sizeof(packed.bytes));
  return x;
#endif
}

}  // namespace ostrel
