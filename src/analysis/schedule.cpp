/*
 * Builds the run's list of tests in one pass, giving each test its marker count, its number of
 * draws and its offset in the exact stream. Pair tests take their counts from sharedMarkers, and
 * individual tests look theirs up in a table built beforehand with bit masks. The order of the
 * loops is a contract: pairTestIndex and individualTestIndex compute positions from it by
 * arithmetic, and each offset is the sum of the draws before it.
 */
#include "analysis/schedule.h"

#include <bit>

#include "analysis/draw_counts.h"
#include "analysis/test_outcomes.h"
#include "data/cell_codes.h"

namespace ostrel {
namespace {

// individualTestMarkers of every individual i against every population p, at
// [i * populations + p]: the markers i is typed at and p has data at, counted a
// word of markers at a time from bit masks of both.
std::vector<std::int32_t> testMarkerCounts(const GenotypeData& data, const PopulationCounts& counts) {
  const auto populations = static_cast<std::size_t>(data.nPopulations);
  // Rounded up to whole words: 64 markers take one word, 65 take two.
  const std::size_t words = (static_cast<std::size_t>(data.nMarkers) + 63) / 64;
  std::vector<std::uint64_t> withData(populations * words, 0);
  for (std::size_t p = 0; p < populations; ++p) {
    for (std::int32_t m = 0; m < data.nMarkers; ++m) {
      if (counts.hasData[popMarker(counts, static_cast<std::int32_t>(p), m)] != 0) {
        // Marker 70 becomes bit 6 of word 1; typedMask must lay its bits out the same way, since
        // the two masks are ANDed word by word.
        withData[p * words + static_cast<std::size_t>(m) / 64] |= std::uint64_t{1} << (m % 64);
      }
    }
  }
  std::vector<std::int32_t> markers(static_cast<std::size_t>(data.nIndividuals) * populations, 0);
  std::vector<std::uint64_t> typed;
  for (std::int32_t i = 0; i < data.nIndividuals; ++i) {
    typedMask(data.genotypes, i, typed);
    for (std::size_t p = 0; p < populations; ++p) {
      const std::uint64_t* has = withData.data() + p * words;
      std::int32_t count = 0;
      for (std::size_t w = 0; w < words; ++w) count += std::popcount(typed[w] & has[w]);
      markers[static_cast<std::size_t>(i) * populations + p] = count;
    }
  }
  return markers;
}

}  // namespace

TestSchedule scheduleTests(const RunAnswers& answers, const GenotypeData& data, const PopulationCounts& counts) {
  TestSchedule schedule;
  const std::int32_t populations = data.nPopulations;
  schedule.populations = populations;
  schedule.classes = classesToTest(answers);
  const std::int32_t classes = schedule.classes;
  std::uint64_t offset = 0;
  // The offset is taken before the test's own draws are added, so tests of 300 and 200 numbers
  // start at 0 and 300, and the next at 500.
  const auto add = [&](ScheduledTest test) {
    test.streamOffset = offset;
    offset += test.draws;
    schedule.tests.push_back(test);
  };

  // Must stay in step with pairTestIndex: with 3 populations and 2 classes, test (1, 2, 0) is
  // pushed seventh and its index is (1 * 2 + 1) * 2 + 0 = 6.
  for (std::int32_t i = 0; i < populations; ++i) {
    for (std::int32_t j = 0; j < populations; ++j) {
      if (j == i) continue;
      const std::int32_t shared = sharedMarkers(data, counts, i, j);
      const std::uint64_t draws = pairTestDraws(answers, shared);
      for (std::int32_t k = 0; k < classes; ++k) add(ScheduledTest{TestKind::kPair, k, i, j, -1, shared, draws, 0});
    }
  }

  schedule.firstIndividualTest = schedule.tests.size();
  schedule.sampleBlockStart.assign(static_cast<std::size_t>(classes) * static_cast<std::size_t>(populations), 0);
  // The markers of (individual, source) do not depend on the class: count them once.
  const std::vector<std::int32_t> markersOf = testMarkerCounts(data, counts);
  for (std::int32_t s = 0; s < classes; ++s) {
    for (std::int32_t g = 0; g < populations; ++g) {
      // Set before the members are walked, so a population without members still gets a start,
      // equal to that of the next block.
      schedule.sampleBlockStart[static_cast<std::size_t>(s * populations + g)] = schedule.tests.size();
      for (const std::int32_t i : counts.popMembers[static_cast<std::size_t>(g)]) {
        for (std::int32_t gg = 0; gg < populations; ++gg) {
          if (gg == g) continue;
          const std::int32_t markers = markersOf[static_cast<std::size_t>(i) * static_cast<std::size_t>(populations) +
                                                 static_cast<std::size_t>(gg)];
          add(ScheduledTest{TestKind::kIndividual, s, g, gg, i, markers, individualTestDraws(answers, s, markers), 0});
        }
      }
    }
  }
  schedule.totalDraws = offset;
  return schedule;
}

}  // namespace ostrel
