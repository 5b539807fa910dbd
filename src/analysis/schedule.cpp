#include "analysis/schedule.h"

#include "analysis/draw_counts.h"
#include "analysis/test_outcomes.h"

namespace ostrel {

TestSchedule scheduleTests(const RunAnswers& answers, const GenotypeData& data, const PopulationCounts& counts) {
  TestSchedule schedule;
  const std::int32_t populations = data.nPopulations;
  schedule.populations = populations;
  schedule.classes = classesToTest(answers);
  const std::int32_t classes = schedule.classes;
  std::uint64_t offset = 0;
  const auto add = [&](ScheduledTest test) {
    test.streamOffset = offset;
    offset += test.draws;
    schedule.tests.push_back(test);
  };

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
  std::vector<std::int32_t> markersOf;  // [member test of class 0, in order]
  for (std::int32_t s = 0; s < classes; ++s) {
    std::size_t memberTest = 0;
    for (std::int32_t g = 0; g < populations; ++g) {
      schedule.sampleBlockStart[static_cast<std::size_t>(s * populations + g)] = schedule.tests.size();
      for (const std::int32_t i : counts.popMembers[static_cast<std::size_t>(g)]) {
        for (std::int32_t gg = 0; gg < populations; ++gg) {
          if (gg == g) continue;
          if (s == 0) markersOf.push_back(individualTestMarkers(data, counts, i, gg));
          const std::int32_t markers = markersOf[memberTest++];
          add(ScheduledTest{TestKind::kIndividual, s, g, gg, i, markers, individualTestDraws(answers, s, markers), 0});
        }
      }
    }
  }
  schedule.totalDraws = offset;
  return schedule;
}

}  // namespace ostrel
