// The numbers of the independent streams: Philox4x32-10 against its published
// known answers, the counter layout (marker step, replicate, test, 0) under
// the key (seed, phase), and the map from a word to a number strictly inside
// (0, 1) with all 32 bits kept.
#include "model/independent_streams.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <set>
#include <vector>

namespace ostrel {
namespace {

struct PhiloxAnswer {
  std::array<std::uint32_t, 4> counter;
  std::array<std::uint32_t, 2> key;
  std::array<std::uint32_t, 4> expected;
};

// The known-answer vectors Random123 publishes for philox4x32 with 10 rounds.
const PhiloxAnswer kPhiloxAnswers[] = {
    {{0, 0, 0, 0}, {0, 0}, {0x6627e8d5, 0xe169c58d, 0xbc57ac4c, 0x9b00dbd8}},
    {{0xffffffff, 0xffffffff, 0xffffffff, 0xffffffff},
     {0xffffffff, 0xffffffff},
     {0x408f276d, 0x41c83b0e, 0xa20bc7c6, 0x6d5451fd}},
    {{0x243f6a88, 0x85a308d3, 0x13198a2e, 0x03707344},
     {0xa4093822, 0x299f31d0},
     {0xd16cfe09, 0x94fdcceb, 0x5001e420, 0x24126ea1}},
};

TEST(IndependentStreams, PhiloxGivesThePublishedKnownAnswers) {
  for (const PhiloxAnswer& answer : kPhiloxAnswers) {
    const r123::Philox4x32_R<10> philox;
    const r123::Philox4x32_R<10>::ctr_type counter = {
        {answer.counter[0], answer.counter[1], answer.counter[2], answer.counter[3]}};
    const r123::Philox4x32_R<10>::key_type key = {{answer.key[0], answer.key[1]}};
    const r123::Philox4x32_R<10>::ctr_type out = philox(counter, key);
    for (std::size_t lane = 0; lane < 4; ++lane) EXPECT_EQ(out.v[lane], answer.expected[lane]) << "lane " << lane;
  }
}

TEST(IndependentStreams, CounterIsMarkerStepReplicateTestAndKeyIsSeedAndPhase) {
  // Seed 0, pair phase, test 0, marker step 0, replicate 0: the all-zero known answer.
  EXPECT_EQ(IndependentStream(0, StreamPhase::kPairTests, 0).words(0, 0),
            (std::array<std::uint32_t, 4>{0x6627e8d5, 0xe169c58d, 0xbc57ac4c, 0x9b00dbd8}));

  struct Place {
    std::uint32_t seed;
    StreamPhase phase;
    std::uint64_t test;
    std::uint32_t step;
    std::uint32_t replicate;
  };
  const Place places[] = {
      {23, StreamPhase::kPairTests, 0, 0, 0},           {23, StreamPhase::kIndividualTests, 0, 0, 0},
      {23, StreamPhase::kPairTests, 1, 0, 0},           {23, StreamPhase::kPairTests, 0, 1, 0},
      {23, StreamPhase::kPairTests, 0, 0, 1},           {24, StreamPhase::kPairTests, 0, 0, 0},
      {23, StreamPhase::kIndividualTests, 7, 3, 999999}};
  std::set<std::array<std::uint32_t, 4>> seen;
  for (const Place& place : places) {
    const std::array<std::uint32_t, 4> words =
        IndependentStream(place.seed, place.phase, place.test).words(place.step, place.replicate);
    const r123::Philox4x32_R<10> philox;
    const r123::Philox4x32_R<10>::ctr_type out =
        philox({{place.step, place.replicate, static_cast<std::uint32_t>(place.test), 0}},
               {{place.seed, static_cast<std::uint32_t>(place.phase)}});
    EXPECT_EQ(words, (std::array<std::uint32_t, 4>{out.v[0], out.v[1], out.v[2], out.v[3]}));
    seen.insert(words);
  }
  EXPECT_EQ(seen.size(), std::size(places)) << "two places share their numbers";
}

TEST(IndependentStreams, WordsBecomeNumbersStrictlyInsideZeroAndOneWithEveryBitKept) {
  struct Case {
    std::uint32_t word;
    double number;
  };
  const Case cases[] = {{0u, 0x1p-33},
                        {1u, 3 * 0x1p-33},
                        {0x80000000u, 0.5 + 0x1p-33},
                        {0xfffffffeu, 1.0 - 3 * 0x1p-33},
                        {0xffffffffu, 1.0 - 0x1p-33}};
  for (const Case& c : cases) {
    const double u = uniformFromPhiloxWord(c.word);
    EXPECT_EQ(u, c.number) << c.word;
    EXPECT_GT(u, 0.0);
    EXPECT_LT(u, 1.0);
  }
  // Neighbouring words stay apart: no two of the 2^32 numbers coincide.
  EXPECT_LT(uniformFromPhiloxWord(0xfffffffeu), uniformFromPhiloxWord(0xffffffffu));

  const MarkerNumbers numbers = IndependentStream(0, StreamPhase::kPairTests, 0).numbers(0, 0);
  EXPECT_EQ(numbers.first, (0x6627e8d5 + 0.5) / 4294967296.0);
  EXPECT_EQ(numbers.second, (0xe169c58d + 0.5) / 4294967296.0);
  EXPECT_EQ(numbers.mixture, (0xbc57ac4c + 0.5) / 4294967296.0);
}

// Every kernel this processor can run (the portable loop, the AVX2 and the
// AVX-512 ones where present) gives word for word what one call at a time
// gives, whole vectors and cut ones alike.
TEST(IndependentStreams, WordsComputedManyAtOnceAreTheWordsOneByOne) {
  struct Run {
    std::uint32_t seed;
    StreamPhase phase;
    std::uint64_t test;
    std::uint32_t fixed;  // the marker step of replicateWords, the replicate of markerWords
    std::uint32_t firstReplicate;
    std::size_t count;
  };
  const Run runs[] = {{23, StreamPhase::kPairTests, 0, 0, 0, 1},
                      {23, StreamPhase::kPairTests, 5, 2, 100, 37},
                      {23, StreamPhase::kIndividualTests, 7, 3, 0, 8},
                      {23, StreamPhase::kIndividualTests, 7, 3, 5, 17},
                      {4711, StreamPhase::kIndividualTests, 123456, 17, 999000, 1000},
                      {2147483646, StreamPhase::kIndividualTests, 4000000000u, 0xfffffff0u, 0xffffff00u, 255}};
  for (const WordKernel kernel : wordKernelsOfThisProcessor()) {
    SCOPED_TRACE(static_cast<int>(kernel));
    for (const Run& run : runs) {
      const IndependentStream stream(run.seed, run.phase, run.test);
      std::vector<std::uint32_t> lanes(3 * run.count);
      const WordLanes out{lanes.data(), lanes.data() + run.count, lanes.data() + 2 * run.count};
      replicateWords(stream, run.fixed, run.firstReplicate, run.count, out, kernel);
      for (std::size_t n = 0; n < run.count; ++n) {
        const auto words = stream.words(run.fixed, run.firstReplicate + static_cast<std::uint32_t>(n));
        ASSERT_EQ(out.first[n], words[0]) << "replicate " << n;
        ASSERT_EQ(out.second[n], words[1]) << "replicate " << n;
        ASSERT_EQ(out.mixture[n], words[2]) << "replicate " << n;
      }
      markerWords(stream, run.firstReplicate, run.count, out, kernel);
      for (std::size_t n = 0; n < run.count; ++n) {
        const auto words = stream.words(static_cast<std::uint32_t>(n), run.firstReplicate);
        ASSERT_EQ(out.first[n], words[0]) << "marker step " << n;
        ASSERT_EQ(out.second[n], words[1]) << "marker step " << n;
        ASSERT_EQ(out.mixture[n], words[2]) << "marker step " << n;
      }
    }
  }
}

}  // namespace
}  // namespace ostrel
