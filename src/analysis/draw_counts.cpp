/*
 * Per-test draw counts are products of replicates, markers and numbers per marker, while the run's
 * total is read from a schedule built for the purpose.
 */
#include "analysis/draw_counts.h"

#include "analysis/schedule.h"

namespace ostrel {

std::int32_t individualTestMarkers(const GenotypeData& data, const PopulationCounts& counts, std::int32_t individual,
                                   std::int32_t source) {
  std::int32_t markers = 0;
  for (std::int32_t m = 0; m < data.nMarkers; ++m) {
    if (isTyped(data, individual, m) && counts.hasData[popMarker(counts, source, m)]) ++markers;
  }
  return markers;
}

std::uint64_t pairTestDraws(const RunAnswers& answers, std::int32_t sharedMarkerCount) {
  // Widened before multiplying: 10000 replicates over 100000 markers take 3000000000 numbers, too
  // many for 32 signed bits.
  return 3u * static_cast<std::uint64_t>(answers.replications) * static_cast<std::uint64_t>(sharedMarkerCount);
}

std::uint64_t individualTestDraws(const RunAnswers& answers, std::int32_t generationClass, std::int32_t markers) {
  // With 1000 replicates and 20 markers, class 0 takes 40000 numbers and class 1 takes 60000.
  const std::uint64_t perMarker = generationClass >= 1 ? 3u : 2u;
  return perMarker * static_cast<std::uint64_t>(answers.replications) * static_cast<std::uint64_t>(markers);
}

std::uint64_t randomNumbersOfRun(const RunAnswers& answers, const GenotypeData& data, const PopulationCounts& counts) {
  return scheduleTests(answers, data, counts).totalDraws;
}

}  // namespace ostrel
