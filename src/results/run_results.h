#pragma once
// What a run hands to its result tables and its page: the loaded data, the
// power tables as the report printed them, the rows of the individual table,
// and how the run was made.
#include <cstdint>
#include <string>
#include <vector>

#include "analysis/power_matrix.h"
#include "analysis/run_answers.h"
#include "analysis/test_outcomes.h"
#include "data/genotype_data.h"
#include "data/population_counts.h"

namespace ostrel {

inline constexpr double kDefaultFdr = 0.05;

// How the run was made, as run.json and the page's header show it. The settings are the
// run's own record, not copies of its fields, so each answer lives in one place.
struct RunInfo {
  std::string programVersion;
  std::string dataFile;  // as given on the command line; "-" for standard input
  std::string comment;   // the report's comment line (-c), often empty
  // Generations, replications, the level and its divisor, streams, the seed (named only when
  // answers.seedGiven) and the method.
  RunAnswers answers;
  std::int32_t threads = 1;  // the run's worker threads
  bool simulated = true;     // false with --method analytic: no Monte-Carlo figure exists
  // The false-discovery rate (--fdr) below which an individual's q_individual calls it.
  double fdr = kDefaultFdr;
  std::int32_t individuals = 0;
  std::int32_t populations = 0;
  std::int32_t markers = 0;
  std::int64_t genotypeLines = 0;   // data lines with five fields, as read
  std::uint64_t randomNumbers = 0;  // every number the run drew
  std::string startTimeUtc;         // ISO 8601, "2024-05-01T09:30:00Z"
  double wallTimeSeconds = 0.0;
  // The order of the populations in the page's heat maps and plots (--population-order), as
  // 0-based indices, each once; empty: the data's own order.
  std::vector<std::int32_t> populationOrder;
};

// What the tables and the page are made from: the run's records after a complete run.
// `power` is the matrix the power tables printed; `rows` are the rows of the individual table
// in the report's order (class, sample population, members in order, sources in order), as
// the run keeps them with RunRecords::keepIndividualRows.
struct ResultsInput {
  const GenotypeData& data;
  const PopulationCounts& counts;
  const PowerMatrix& power;
  const IndividualResults& rows;
  RunInfo info;
};

// The fields of RunInfo that follow from the build, the settings and the data: the program's
// version, the settings, the three counts and the random numbers of the whole run. The caller
// adds the data file name, the comment, the method, the genotype lines and the times.
RunInfo describeRun(const RunAnswers& answers, std::int32_t threads, const GenotypeData& data,
                    const PopulationCounts& counts);

// The current time in UTC as ISO 8601 to the second ("2024-05-01T09:30:00Z").
std::string utcTimestampNow();

}  // namespace ostrel
