/*
 * Gathers the facts of a run that are known from its settings and loaded data, and formats the
 * clock's time as UTC text.
 */
#include "results/run_results.h"

#include <chrono>
#include <ctime>

#include "analysis/draw_counts.h"
#include "util/program_version.h"

namespace ostrel {

RunInfo describeRun(const RunAnswers& answers, std::int32_t threads, const GenotypeData& data,
                    const PopulationCounts& counts) {
  RunInfo info;
  info.programVersion = programVersion();
  info.answers = answers;
  info.threads = threads;
  info.individuals = data.nIndividuals;
  info.populations = data.nPopulations;
  info.markers = data.nMarkers;
  info.randomNumbers = randomNumbersOfRun(answers, data, counts);
  return info;
}

std::string utcTimestampNow() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm utc{};
  // Fills the local struct, where gmtime would share a static one between threads.
  gmtime_r(&now, &utc);
  // A four-digit year takes 20 characters plus the terminator.
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

}  // namespace ostrel
