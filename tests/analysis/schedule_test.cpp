// The one list of a run's tests: report order, the index helpers, the counts
// of numbers and where each test's numbers begin in the exact stream, checked
// against the numbers the plainly written engine actually draws.
#include "analysis/schedule.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/analysis_fixture.h"
#include "analysis/draw_counts.h"
#include "analysis/test_outcomes.h"
#include "oracle/straightforward_engine.h"

namespace ostrel {
namespace {

using analysis_test::Captured;
using analysis_test::Fixture;
using analysis_test::loadFixture;

// Three populations with gaps: "far" shares only L1 with the others, r2 is
// typed at L1 only, and "far" has one member typed where "near" is not.
const char* const kThreePonds =
    "a1 near L1 1 2\n"
    "a1 near L2 3 3\n"
    "a2 near L1 2 2\n"
    "a2 near L2 3 5\n"
    "r1 reed L1 1 1\n"
    "r1 reed L2 5 5\n"
    "r1 reed L3 8 9\n"
    "r2 reed L1 2 1\n"
    "f1 far L1 2 2\n"
    "f1 far L3 9 9\n";

struct ScheduleRow {
  const char* name;
  std::int32_t classes;
  std::int32_t replications;
};

class TestScheduleRows : public ::testing::TestWithParam<ScheduleRow> {};

TEST_P(TestScheduleRows, ListsTheTestsInReportOrderWithTheirNumbers) {
  const ScheduleRow& row = GetParam();
  Fixture f = loadFixture(kThreePonds, row.classes, row.replications);
  const TestSchedule schedule = scheduleTests(f.answers, f.data, f.counts);
  const std::int32_t populations = f.data.nPopulations;
  const std::int32_t classes = row.classes > 0 ? row.classes : 0;
  ASSERT_EQ(schedule.classes, classes);

  // The report's order, written out as the nested loops it reads as.
  std::vector<ScheduledTest> expected;
  for (std::int32_t i = 0; i < populations; ++i) {
    for (std::int32_t j = 0; j < populations; ++j) {
      if (j == i) continue;
      for (std::int32_t k = 0; k < classes; ++k) {
        const std::int32_t shared = sharedMarkers(f.data, f.counts, i, j);
        const std::uint64_t draws =
            3 * static_cast<std::uint64_t>(row.replications) * static_cast<std::uint64_t>(shared);
        expected.push_back({TestKind::kPair, k, i, j, -1, shared, draws, 0});
        EXPECT_EQ(pairTestIndex(schedule, i, j, k), expected.size() - 1);
      }
    }
  }
  ASSERT_EQ(schedule.firstIndividualTest, expected.size());
  for (std::int32_t s = 0; s < classes; ++s) {
    for (std::int32_t g = 0; g < populations; ++g) {
      const std::vector<std::int32_t>& members = f.counts.popMembers[static_cast<std::size_t>(g)];
      for (std::size_t n = 0; n < members.size(); ++n) {
        for (std::int32_t gg = 0; gg < populations; ++gg) {
          if (gg == g) continue;
          const std::int32_t markers = individualTestMarkers(f.data, f.counts, members[n], gg);
          const std::uint64_t perMarker = s >= 1 ? 3 : 2;
          expected.push_back(
              {TestKind::kIndividual, s, g, gg, members[n], markers,
               perMarker * static_cast<std::uint64_t>(row.replications) * static_cast<std::uint64_t>(markers), 0});
          EXPECT_EQ(individualTestIndex(schedule, s, g, n, gg), expected.size() - 1);
        }
      }
    }
  }
  ASSERT_EQ(schedule.tests.size(), expected.size());
  std::uint64_t offset = 0;
  for (std::size_t t = 0; t < expected.size(); ++t) {
    SCOPED_TRACE(::testing::Message() << "test " << t);
    const ScheduledTest& got = schedule.tests[t];
    EXPECT_EQ(got.kind, expected[t].kind);
    EXPECT_EQ(got.generationClass, expected[t].generationClass);
    EXPECT_EQ(got.first, expected[t].first);
    EXPECT_EQ(got.second, expected[t].second);
    EXPECT_EQ(got.individual, expected[t].individual);
    EXPECT_EQ(got.markers, expected[t].markers);
    EXPECT_EQ(got.draws, expected[t].draws);
    EXPECT_EQ(got.streamOffset, offset);
    offset += got.draws;
  }
  EXPECT_EQ(schedule.totalDraws, offset);
}

// The total is what the plainly written engine draws, one number at a time:
// the generator it leaves behind is the start advanced by the total.
TEST_P(TestScheduleRows, TotalIsEveryNumberThePlainEngineDraws) {
  const ScheduleRow& row = GetParam();
  Fixture f = loadFixture(kThreePonds, row.classes, row.replications);
  f.answers.levelDivisor = 20;
  Captured captured;
  UniformRandom rng;
  ASSERT_FALSE(oracle::pairwisePowerStraightforward(f.answers, f.tuning, captured.writer(f.data), f.data, f.counts,
                                                    f.power, rng));
  ASSERT_FALSE(oracle::individualTestsStraightforward(f.answers, f.tuning, captured.writer(f.data), f.data, f.counts,
                                                      rng, nullptr));
  UniformRandom walked;
  advanceUniformRandom(walked, scheduleTests(f.answers, f.data, f.counts).totalDraws);
  EXPECT_TRUE(rng == walked);
}

// The run's count of numbers worked out by hand on two populations typed at
// both markers everywhere: p = {a1}, q = {b1, b2}; 2 classes, R = 100.
//   pair tests: (p, q) and (q, p) at classes 0 and 1, 3 x 100 x 2 shared markers
//               = 4 x 600                                        = 2400
//   individual tests: a1 against q, b1 and b2 against p, 2 markers each,
//               class 0: 3 x (2 x 100 x 2) = 1200; class 1: 3 x (3 x 100 x 2) = 1800
//                                                                  = 3000
//   the run: 2400 + 3000                                           = 5400
TEST(RandomNumbersOfRun, MatchesTheCountWorkedOutByHand) {
  const Fixture f = loadFixture(
      "a1 p L1 1 2\n"
      "a1 p L2 3 3\n"
      "b1 q L1 1 1\n"
      "b1 q L2 2 3\n"
      "b2 q L1 2 2\n"
      "b2 q L2 3 3\n",
      2, 100);
  EXPECT_EQ(randomNumbersOfRun(f.answers, f.data, f.counts), 5400u);
}

INSTANTIATE_TEST_SUITE_P(Rows, TestScheduleRows,
                         ::testing::Values(ScheduleRow{"NoClass", 0, 100}, ScheduleRow{"ClassZero", 1, 100},
                                           ScheduleRow{"ThreeClasses", 3, 200}, ScheduleRow{"FiveClasses", 5, 100}),
                         [](const ::testing::TestParamInfo<ScheduleRow>& test) { return test.param.name; });

}  // namespace
}  // namespace ostrel
