#pragma once
// The tests of a run, once, in the order of the report: every pair test, then
// every individual test. Each has its place (a stable index), what it tests,
// its marker count, how many random numbers it takes and where they begin in
// the run's one exact stream. Both phases, the count of the run's numbers, the
// result tables and the plainly written engine all walk this one list.
//
// Pair tests: first population i, second population j != i, class k, in that
// order (the markers line of (i, j) follows its last class when i < j).
// Individual tests: class s, sample population g, each member of g in order of
// appearance, source population gg != g.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "analysis/run_answers.h"
#include "data/genotype_data.h"
#include "data/population_counts.h"

namespace ostrel {

enum class TestKind : std::uint8_t { kPair, kIndividual };

struct ScheduledTest {
  TestKind kind = TestKind::kPair;
  std::int32_t generationClass = 0;
  std::int32_t first = 0;          // pair: first population; individual: sample population
  std::int32_t second = 0;         // pair: second population; individual: source population
  std::int32_t individual = -1;    // individual tests only
  std::int32_t markers = 0;        // markers the test runs over
  std::uint64_t draws = 0;         // random numbers it takes
  std::uint64_t streamOffset = 0;  // numbers of the exact stream drawn before it
};

struct TestSchedule {
  std::int32_t populations = 0;
  std::int32_t classes = 0;
  std::vector<ScheduledTest> tests;  // report order; the index is the test's stable index
  std::size_t firstIndividualTest = 0;
  std::vector<std::size_t> sampleBlockStart;  // [s * populations + g]: the first test of (class s, sample g)
  std::uint64_t totalDraws = 0;
};

TestSchedule scheduleTests(const RunAnswers& answers, const GenotypeData& data, const PopulationCounts& counts);

// The slot of population `other` among the populations other than `own`.
inline std::size_t otherPopulationSlot(std::int32_t own, std::int32_t other) {
  return static_cast<std::size_t>(other < own ? other : other - 1);
}

// The index of pair test (i, j, k).
inline std::size_t pairTestIndex(const TestSchedule& schedule, std::int32_t i, std::int32_t j, std::int32_t k) {
  const auto slots = static_cast<std::size_t>(schedule.populations - 1);
  return (static_cast<std::size_t>(i) * slots + otherPopulationSlot(i, j)) *
             static_cast<std::size_t>(schedule.classes) +
         static_cast<std::size_t>(k);
}

// The index of the test of member n (in order of appearance) of sample
// population g against source gg, at class s.
inline std::size_t individualTestIndex(const TestSchedule& schedule, std::int32_t s, std::int32_t g, std::size_t n,
                                       std::int32_t gg) {
  const auto slots = static_cast<std::size_t>(schedule.populations - 1);
  return schedule.sampleBlockStart[static_cast<std::size_t>(s * schedule.populations + g)] + n * slots +
         otherPopulationSlot(g, gg);
}

}  // namespace ostrel
