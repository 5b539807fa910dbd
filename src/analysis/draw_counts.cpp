#include "analysis/draw_counts.h"

namespace ostrel {

std::int32_t individualTestMarkers(const GenotypeData& data, const PopulationCounts& counts, std::int32_t individual,
                                   std::int32_t source) {
  std::int32_t markers = 0;
  for (std::int32_t m = 0; m < data.nMarkers; ++m) {
    if (data.typed[cell(data, individual, m)] && counts.hasData[popMarker(counts, source, m)]) ++markers;
  }
  return markers;
}

std::uint64_t pairTestDraws(const AnalysisSettings& settings, std::int32_t sharedMarkerCount) {
  return 3u * static_cast<std::uint64_t>(settings.replications) * static_cast<std::uint64_t>(sharedMarkerCount);
}

std::uint64_t individualTestDraws(const AnalysisSettings& settings, std::int32_t generationClass,
                                  std::int32_t markers) {
  const std::uint64_t perMarker = generationClass >= 1 ? 3u : 2u;
  return perMarker * static_cast<std::uint64_t>(settings.replications) * static_cast<std::uint64_t>(markers);
}

std::uint64_t randomNumbersOfRun(const AnalysisSettings& settings, const GenotypeData& data,
                                 const PopulationCounts& counts) {
  std::uint64_t total = 0;
  for (std::int32_t i = 0; i < data.nPopulations; ++i) {
    for (std::int32_t j = 0; j < data.nPopulations; ++j) {
      if (j == i) continue;
      const std::int32_t shared = sharedMarkers(data, counts, i, j);
      for (std::int32_t k = 0; k < settings.generations; ++k) total += pairTestDraws(settings, shared);
    }
  }
  for (std::int32_t g = 0; g < data.nPopulations; ++g) {
    for (const std::int32_t i : counts.popMembers[static_cast<std::size_t>(g)]) {
      for (std::int32_t gg = 0; gg < data.nPopulations; ++gg) {
        if (gg == g) continue;
        const std::int32_t markers = individualTestMarkers(data, counts, i, gg);
        for (std::int32_t s = 0; s < settings.generations; ++s) total += individualTestDraws(settings, s, markers);
      }
    }
  }
  return total;
}

}  // namespace ostrel
