#pragma once
// run.json: how the run was made and which files it wrote, for scripts and
// for the record of an analysis.
#include <optional>
#include <string>
#include <vector>

#include "results/run_results.h"

namespace ostrel {

// The JSON text of the run record: program, version, data file, the answers (generations into
// the past, classes, replications, level, seed or null, threads), the counts, the random numbers
// drawn, start time and wall time, the files written into the tables folder (`tableFiles`) and
// the page (`htmlPage`, or null). Names that are not UTF-8 have their bad bytes replaced by U+FFFD.
std::string runRecordText(const RunInfo& info, const std::vector<std::string>& tableFiles,
                          const std::optional<std::string>& htmlPage);

}  // namespace ostrel
