#pragma once
#include <cstdio>
#include <optional>

#include "analysis/analysis_engine.h"
#include "analysis/run_answers.h"
#include "analysis/test_outcomes.h"
#include "data/genotype_data.h"
#include "data/population_counts.h"
#include "model/uniform_random.h"
#include "run/progress_display.h"
#include "run/run_parameters.h"
#include "util/error.h"
#include "util/output.h"

namespace ostrel {

// The records a run holds from the phase that creates them to its end.
struct RunRecords {
  GenotypeData data;
  PopulationCounts counts;
  PowerMatrix power;
  UniformRandom rng;
  bool keepIndividualRows = false;   // for the result tables and the page
  IndividualResults individualRows;  // every row of the individual table, when kept
};

// Loading: the reading message, both passes over the data (all storage of the
// run allocated between them), the warning about short lines on the console,
// and the members of every population. The generator starts from the run's seed.
// An Error when the data could not be read at all (nothing is loaded then).
std::optional<Error> loadRun(const RunParameters& params, const OutputChannels& out, RunRecords& run);

// Everything the report holds after loading, in order: the comment, the data
// listing, banner and summary, the markers table, the power tables, the
// individual table, the significance note and the closing lines, with the
// console progress between them. Draws every random number of the run. When a
// genotype draw fails, the report stops after what came before it, and the
// failure is returned for the caller to report and end the run. `progress`,
// when given, learns the phase and the numbers of the run.
PhaseEnd writeRunReport(const RunParameters& params, const OutputChannels& out, RunRecords& run,
                        const AnalysisEngine& engine = AnalysisEngine{}, RunProgress* progress = nullptr);

// One whole interactive run: the dialogue, loadRun, writeRunReport, the
// completion message and the final prompt: answers and data from `in`, the
// console on `console` (standard input and output in the program).
// Returns the exit status: 8 at the final prompt (after a failed draw too, whose
// messages the console shows), 1 when the answers ended early, the data could
// not be read or the report could not be written completely.
[[nodiscard]] int runOstrel(const AnalysisEngine& engine = AnalysisEngine{}, std::FILE* in = stdin,
                            std::FILE* console = stdout);

}  // namespace ostrel
