// The run's one random generator: multiplier 16807, modulus 2^31 - 1, a
// 32-entry shuffle table, starting from seed -23. Every number of the report
// rests on this stream being reproduced bit for bit.
#include "model/uniform_random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace ostrel {
namespace {

constexpr double kScale = 1.0 / 2147483647.0;

// The same generator written independently and plainly: 64-bit products and
// the modulo operator in place of the folded product of nextSeed.
class ReferenceGenerator {
 public:
  ReferenceGenerator() {
    seed_ = 23;
    for (int j = 39; j >= 0; --j) {
      seed_ = step(seed_);
      if (j < 32) table_[static_cast<std::size_t>(j)] = seed_;
    }
    last_ = table_[0];
  }

  double next() {
    seed_ = step(seed_);
    const auto j = static_cast<std::size_t>(last_ >> 26);
    last_ = table_[j];
    table_[j] = seed_;
    const double u = static_cast<double>(last_) * kScale;
    return u > 0.99999988 ? 0.99999988079071044921875 : u;
  }

  std::int64_t seed() const { return seed_; }
  std::int64_t last() const { return last_; }
  const std::array<std::int64_t, 32>& table() const { return table_; }

 private:
  static std::int64_t step(std::int64_t s) { return s * 16807 % 2147483647; }

  std::int64_t seed_ = 0;
  std::int64_t last_ = 0;
  std::array<std::int64_t, 32> table_{};
};

void expectSameState(const UniformRandom& state, const ReferenceGenerator& reference) {
  EXPECT_EQ(state.seed, reference.seed());
  EXPECT_EQ(state.iy, reference.last());
  for (std::size_t j = 0; j < 32; ++j) EXPECT_EQ(state.iv[j], reference.table()[j]) << "entry " << j;
}

TEST(UniformRandom, StartsFromSeedMinus23WithAnEmptyTable) {
  const UniformRandom state;
  EXPECT_EQ(state.seed, -23);
  EXPECT_EQ(state.iy, 0);
  for (const std::int32_t entry : state.iv) EXPECT_EQ(entry, 0);
}

TEST(UniformRandom, FirstThreeNumbersAndStates) {
  UniformRandom state;
  EXPECT_EQ(uniformRandom(state), 0.04013613287365815);
  EXPECT_EQ(state.iy, 86191689);
  EXPECT_EQ(state.seed, 1464357006);
  EXPECT_EQ(uniformRandom(state), 0.7938598672830779);
  EXPECT_EQ(state.iy, 1704801083);
  EXPECT_EQ(state.seed, 1285605222);
  EXPECT_EQ(uniformRandom(state), 0.22961760602407977);
  EXPECT_EQ(state.iy, 493100054);
  EXPECT_EQ(state.seed, 1333993687);
  // Each number is the output word times the double nearest 1/2147483647, rounded once.
  EXPECT_EQ(0.22961760602407977, 493100054 * kScale);
}

TEST(UniformRandom, TenThousandNumbersMatchAnIndependent64BitEvaluation) {
  UniformRandom state;
  ReferenceGenerator reference;
  for (int call = 1; call <= 10000; ++call) {
    const double value = uniformRandom(state);
    const double expected = reference.next();
    ASSERT_EQ(value, expected) << "call " << call;
    ASSERT_GT(value, 0.0);
    ASSERT_LT(value, 1.0);
  }
  expectSameState(state, reference);
}

TEST(UniformRandom, CopiedStateRepeatsTheStreamAndStatesDoNotShareAnything) {
  UniformRandom first;
  for (int call = 0; call < 5000; ++call) uniformRandom(first);
  UniformRandom snapshot = first;  // a copy taken mid-stream
  UniformRandom other;             // a second stream, advanced in between
  for (int call = 0; call < 1000; ++call) {
    uniformRandom(other);
    ASSERT_EQ(uniformRandom(snapshot), uniformRandom(first)) << "call " << call;
  }
  ReferenceGenerator reference;
  for (int call = 0; call < 6000; ++call) reference.next();
  expectSameState(first, reference);
}

struct StepRow {
  std::int32_t seed;      // before the call
  std::int32_t expected;  // 16807 x seed mod (2^31 - 1)
};

void PrintTo(const StepRow& row, std::ostream* out) { *out << "seed=" << row.seed; }

class UniformRandomStep : public ::testing::TestWithParam<StepRow> {};

// One call from a hand-made state: the new seed lands in the table entry that
// the last word chose, and that entry's old value becomes the new word. The
// seeds lie at the edges of the folded product: the high part 0 up to 127773
// and 1 from 127774 on, the largest seed, and a sum of the parts that reaches
// the modulus and must be reduced once more (20443707).
TEST_P(UniformRandomStep, AdvancesTheSeedExactlyAtTheEdgesOfTheFold) {
  UniformRandom state;
  state.seed = GetParam().seed;
  state.iy = 7 * 67108864 + 12345;  // chooses entry 7
  state.iv.fill(1000);
  state.iv[7] = 1073741824;  // becomes the output word
  const double u = uniformRandom(state);
  EXPECT_EQ(state.seed, GetParam().expected);
  EXPECT_EQ(state.iv[7], GetParam().expected);
  EXPECT_EQ(state.iy, 1073741824);
  EXPECT_EQ(u, 1073741824 * kScale);
}

INSTANTIATE_TEST_SUITE_P(Seeds, UniformRandomStep,
                         ::testing::Values(StepRow{1, 16807}, StepRow{127772, 2147464004}, StepRow{127773, 2147480811},
                                           StepRow{127774, 13971}, StepRow{20443707, 29},
                                           StepRow{2147483646, 2147466840}));

TEST(UniformRandom, NumbersAboveTheLimitAreCapped) {
  const auto nextFromWord = [](std::int32_t word) {
    UniformRandom state;
    state.seed = 1;
    state.iy = 3 * 67108864;  // chooses entry 3
    state.iv.fill(1000);
    state.iv[3] = word;
    return uniformRandom(state);
  };
  // 2147483389 / 2147483647 = 0.99999987986 lies below 0.99999988: returned as it is.
  EXPECT_EQ(nextFromWord(2147483389), 2147483389 * kScale);
  EXPECT_LT(nextFromWord(2147483389), 0.99999988);
  // One word more lies above it: the single-precision value nearest 1 - 1.2e-7.
  EXPECT_EQ(nextFromWord(2147483390), 0.99999988079071044921875);
  EXPECT_EQ(nextFromWord(2147483646), 0.99999988079071044921875);
  EXPECT_EQ(kUniformRandomMax, 0.99999988079071044921875);
  EXPECT_LT(kUniformRandomMax, 1.0);
}

}  // namespace
}  // namespace ostrel

namespace ostrel {
namespace {

// Walking the generator ahead without producing numbers, as the parallel
// tests do to find where each test starts, must land on the same state.
TEST(UniformRandom, AdvancingMatchesCallingOneNumberAtATime) {
  for (const std::uint64_t count : {0ull, 1ull, 2ull, 31ull, 32ull, 33ull, 1000ull, 123457ull}) {
    UniformRandom called;
    for (std::uint64_t n = 0; n < count; ++n) uniformRandom(called);
    UniformRandom advanced;
    advanceUniformRandom(advanced, count);
    EXPECT_TRUE(advanced == called) << count;
    // And from a state already in use.
    UniformRandom calledOn = called;
    for (int n = 0; n < 77; ++n) uniformRandom(calledOn);
    advanceUniformRandom(advanced, 77);
    EXPECT_TRUE(advanced == calledOn) << count << " + 77";
  }
}

// The words walked past the cache for another thread are the stream's words,
// and the state ends where advancing would leave it.
TEST(UniformRandom, WordsWalkedPastTheCacheAreTheStreamsWords) {
  for (const std::uint64_t count : {0ull, 1ull, 33ull, 4099ull}) {
    UniformRandom plain;
    for (int n = 0; n < 101; ++n) uniformRandom(plain);
    UniformRandom walked = plain;
    std::vector<std::int32_t> words(count + 1, 7);
    walkUniformWordsPastCache(walked, words.data(), count);
    for (std::uint64_t n = 0; n < count; ++n) ASSERT_EQ(words[n], nextUniformWord(plain)) << count << ", " << n;
    EXPECT_EQ(words[count], 7) << count;  // nothing past the count
    EXPECT_TRUE(walked == plain) << count;
  }
}

// An open cursor gives the numbers of the plain state from every kind of
// state: the fixed start, a chosen seed, a state in use, and a state whose
// table was never filled (iy = 0), which the first draw fills.
TEST(UniformRandom, CursorDrawsAreThePlainDraws) {
  UniformRandom inUse;
  for (int n = 0; n < 1234; ++n) uniformRandom(inUse);
  UniformRandom unfilled;
  unfilled.seed = 4711;
  const std::array<UniformRandom, 4> starts = {UniformRandom{}, seededRandom(2147483646), inUse, unfilled};
  for (std::size_t k = 0; k < starts.size(); ++k) {
    UniformRandom plain = starts[k];
    UniformRandom opened = starts[k];
    UniformRandomCursor cursor = openUniformRandom(opened);
    for (int n = 0; n < 5000; ++n) ASSERT_EQ(uniformRandom(cursor), uniformRandom(plain)) << k << ", " << n;
    closeUniformRandom(cursor, opened);
    EXPECT_TRUE(opened == plain) << k;
  }
}

// The seed step folds the product instead of dividing: it must agree with the
// plain remainder over the whole range of seeds, for the generator's
// multiplier and for the factors the open cursor steps with (two steps on, one
// back), whose products are much wider.
TEST(UniformRandom, SeedStepAgreesWithTheRemainderEverywhere) {
  using namespace uniform_random_detail;
  for (const std::uint64_t factor : {kMultiplier, kMultiplierSquared, kMultiplierInverse, kModulus - 1}) {
    const auto expected = [&](std::uint64_t s) { return s * factor % kModulus; };
    for (std::uint64_t s = 1; s < kModulus; s += 8191) ASSERT_EQ(multiplySeed(s, factor), expected(s)) << s;
    for (const std::uint64_t s :
         {1ull, 2ull, 127773ull, 127774ull, 20443707ull, 2147483646ull, 2147483645ull, 1073741823ull, 1073741824ull}) {
      EXPECT_EQ(multiplySeed(s, factor), expected(s)) << factor << " * " << s;
    }
  }
  for (std::int64_t s = 1; s < 2147483647; s += 65521) {
    ASSERT_EQ(nextSeed(static_cast<std::int32_t>(s)), static_cast<std::int32_t>(s * 16807 % 2147483647)) << s;
  }
}

// The draws of the exact stream take a number's guide slot among 2^k from its
// word's top k bits: they must never name a slot above the number's (the scan
// would start past the genotype), for any k, at the edges of the slots, where
// the two could differ, and for the capped words.
TEST(UniformRandom, AWordsTopBitsNeverNameASlotAboveItsNumbers) {
  std::mt19937 engine(3);
  for (int bits = 1; bits <= 31; ++bits) {
    SCOPED_TRACE("slots 2^" + std::to_string(bits));
    const std::int64_t width = std::int64_t{1} << (31 - bits);
    const std::int64_t slots = std::int64_t{1} << bits;
    std::vector<std::int64_t> words;
    for (std::int64_t j = 1; j < slots; j += std::max<std::int64_t>(1, slots / 4096)) {
      for (std::int64_t d = -2; d <= 2; ++d) words.push_back(j * width + d);
    }
    for (int n = 0; n < 1000; ++n) words.push_back(static_cast<std::int64_t>(engine() >> 1));
    for (std::int64_t w = 2147483380; w <= 2147483646; ++w) words.push_back(w);
    for (const std::int64_t w : words) {
      if (w < 1 || w > 2147483646) continue;
      const StreamNumber u = streamNumberFromWord(static_cast<std::int32_t>(w));
      ASSERT_EQ(u.number, uniformFromWord(static_cast<std::int32_t>(w)));
      const auto numberSlot = static_cast<std::int64_t>(u.number * static_cast<double>(slots));
      const auto wordSlot = static_cast<std::int64_t>(u.word >> (31 - bits));
      ASSERT_LE(wordSlot, numberSlot) << "word " << w;
      ASSERT_GE(wordSlot, numberSlot - 1) << "word " << w;
    }
  }
}

}  // namespace
}  // namespace ostrel
