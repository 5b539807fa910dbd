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

// factor * s mod (2^31 - 1) for 0 < s, factor < 2^31 - 1: the product has at
// most 62 bits, and 2^31 = 1 modulo the modulus, so high and low part add up
// to at most twice the modulus, and to a multiple of it only if the product
// were one, which it never is: one subtraction ends the reduction.
inline std::uint64_t multiplySeed(std::uint64_t s, std::uint64_t factor) {
  const std::uint64_t product = s * factor;
  std::uint64_t folded = (product & kModulus) + (product >> 31);
  if (folded >= kModulus) folded -= kModulus;
  return folded;
}

// 16807 * s mod (2^31 - 1): the generator's step.
inline std::int32_t nextSeed(std::int32_t s) {
  return static_cast<std::int32_t>(multiplySeed(static_cast<std::uint64_t>(s), kMultiplier));
}

// The factors that take a seed two steps on, and one step back.
constexpr std::uint64_t kMultiplierSquared = kMultiplier * kMultiplier % kModulus;
constexpr std::uint64_t kMultiplierInverse = 1407677000;
static_assert(kMultiplier * kMultiplierInverse % kModulus == 1);

// Seeds the shuffle table: needed before the first number and whenever the
// seed has been set to a value <= 0.
void initialize(UniformRandom& state);

inline bool needsInitialization(const UniformRandom& state) { return state.seed <= 0 || state.iy == 0; }

}  // namespace uniform_random_detail

// An initialized state taken apart for a loop that draws many numbers: plain
// values, which the compiler keeps in registers (inside the state, a store
// into the table might for all it knows overwrite them), and the table where
// it lies. The seeds run two steps ahead: each number stores the seed one step
// on and computes the one two steps on from it, so consecutive numbers do not
// wait on each other's multiplication, and the walk is paced by the table's
// chain (a word picks the slot of the next) alone. The state must not be used
// while a cursor on it is open; closing writes the seed and the last word back.
struct UniformRandomCursor {
  std::uint64_t nextSeed;   // the seed the next number stores
  std::uint64_t afterNext;  // the seed the number after it stores
  std::uint64_t iy;         // the last word, which picks the next slot
  std::int32_t* iv;
};

// Initializes the state if its first draw would, then opens it.
inline UniformRandomCursor openUniformRandom(UniformRandom& state) {
  using namespace uniform_random_detail;
  if (needsInitialization(state)) initialize(state);
  const std::uint64_t next = multiplySeed(static_cast<std::uint64_t>(state.seed), kMultiplier);
  return UniformRandomCursor{next, multiplySeed(next, kMultiplier), static_cast<std::uint64_t>(state.iy),
                             state.iv.data()};
}

inline void closeUniformRandom(const UniformRandomCursor& cursor, UniformRandom& state) {
  using namespace uniform_random_detail;
  state.seed = static_cast<std::int32_t>(multiplySeed(cursor.nextSeed, kMultiplierInverse));
  state.iy = static_cast<std::int32_t>(cursor.iy);
}

// The next word of an open state. It stays initialized: the seeds stay in
// 1 ... 2^31 - 2 and iy takes table entries, which are seeds.
inline std::int32_t nextUniformWord(UniformRandomCursor& cursor) {
  using namespace uniform_random_detail;
  const std::uint64_t seed = cursor.nextSeed;
  cursor.nextSeed = cursor.afterNext;
  cursor.afterNext = multiplySeed(seed, kMultiplierSquared);
  std::int32_t* slot = cursor.iv + (cursor.iy >> kTableShift);
  const std::int32_t word = *slot;
  *slot = static_cast<std::int32_t>(seed);
  cursor.iy = static_cast<std::uint32_t>(word);
  return word;
}

// The generator's output in two halves, so that a stretch of the stream can
// be stored compactly and turned into numbers later: the next word, and the
// number a word stands for.
inline std::int32_t nextUniformWord(UniformRandom& state) {
  UniformRandomCursor cursor = openUniformRandom(state);
  const std::int32_t word = nextUniformWord(cursor);
  closeUniformRandom(cursor, state);
  return word;
}

namespace uniform_random_detail {
// The largest word whose number does not exceed kUpperBound: the product is
// monotonic in the word, so asking the word is asking the number.
constexpr std::int32_t kLargestWordUpToBound = 2147483389;
static_assert(static_cast<double>(kLargestWordUpToBound) * kScale <= kUpperBound &&
              static_cast<double>(kLargestWordUpToBound + 1) * kScale > kUpperBound);
}  // namespace uniform_random_detail

inline double uniformFromWord(std::int32_t word) {
  using namespace uniform_random_detail;
  // A compare the processor predicts (one word in eight million is capped),
  // where a test of the number would blend at every number.
  if (word > kLargestWordUpToBound) [[unlikely]] {
    return kUniformRandomMax;
  }
  return static_cast<double>(word) * kScale;
}

// A number of the exact stream together with a word whose top bits are its
// guide slot or one below it (see drawFromTable): a draw can then load its
// guide slot from the generator's word at once, while the number is formed.
// For a word w below the cap, w * kScale rounds to at least w / 2^31 (kScale is
// 2^-31 (1 + 2^-31) to the last bit), so w's top k bits never exceed the slot
// of its number among 2^k; a capped word stands as the word of the capped
// number, (1 - 2^-23) 2^31, whose top bits are that number's slot exactly.
struct StreamNumber {
  std::uint32_t word;
  double number;
};

namespace uniform_random_detail {
constexpr std::uint32_t kCappedNumberWord = 2147483392;
static_assert(static_cast<double>(kCappedNumberWord) * 0x1p-31 == kUniformRandomMax);
static_assert(kScale == 0x1p-31 * (1.0 + 0x1p-31));
}  // namespace uniform_random_detail

inline StreamNumber streamNumberFromWord(std::int32_t word) {
  using namespace uniform_random_detail;
  if (word > kLargestWordUpToBound) [[unlikely]] {
    return StreamNumber{kCappedNumberWord, kUniformRandomMax};
  }
  return StreamNumber{static_cast<std::uint32_t>(word), static_cast<double>(word) * kScale};
}

// Advances the state and returns the next number, uniform on (0, 1).
inline double uniformRandom(UniformRandom& state) { return uniformFromWord(nextUniformWord(state)); }

// The next number of an open state: uniformRandom's, without asking at every
// number whether the state must be initialized.
inline double uniformRandom(UniformRandomCursor& cursor) { return uniformFromWord(nextUniformWord(cursor)); }

// The next number of an open state with its word.
inline StreamNumber streamNumber(UniformRandomCursor& cursor) { return streamNumberFromWord(nextUniformWord(cursor)); }

// Advances the state exactly as `count` calls of uniformRandom would.
void advanceUniformRandom(UniformRandom& state, std::uint64_t count);

// Advances the state as advanceUniformRandom does and writes the words into
// `out` past this core's cache: for words another core reads, where stores
// that first fetch each line into this core's cache hold the walk up.
void walkUniformWordsPastCache(UniformRandom& state, std::int32_t* out, std::uint64_t count);

}  // namespace ostrel
