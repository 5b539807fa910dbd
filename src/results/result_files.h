#pragma once
// Writing the result tables and the page of a run: every file under a
// temporary name first, all renamed into place together when complete, so a
// failure leaves nothing under the names asked for.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "analysis/analytic_figures.h"
#include "results/run_results.h"
#include "util/error.h"
#include "util/staged_file.h"
#include "util/task_pool.h"

namespace ostrel {

// Which outputs a run asked for: the tables folder (--tables) and the page (--html).
struct ResultsRequest {
  std::optional<std::filesystem::path> tablesFolder;
  std::optional<std::filesystem::path> htmlFile;
  // The analytic columns and figures (found by writeResultFiles, handed to stageResultFiles); rows
  // made up by hand (tests of the files' own cost) have no test behind them worth computing.
  bool analyticFigures = true;
  // The run's wall time so far, when given: read after every table is staged and just before
  // run.json and the page are made, in place of the info's own figure.
  std::function<double()> wallTime = {};
};

// Files written under temporary names and not yet in place, with the folders created for them.
// Whatever is neither committed nor discarded when the record goes is discarded then.
struct StagedResults {
  std::vector<StagedFile> files;
  std::vector<std::filesystem::path> createdFolders;  // outermost first
  // One line per population whose residents misfit the model (misfitWarnings), for standard error.
  std::vector<std::string> warnings;

  StagedResults() = default;
  StagedResults(const StagedResults&) = delete;
  StagedResults& operator=(const StagedResults&) = delete;
  ~StagedResults();
};

// The analytic figures of the run `input` describes, found on `pool` for its schedule.
AnalyticFigures analyticFiguresOf(const ResultsInput& input, TaskPool& pool);

// Writes every file asked for under a temporary name, with the analytic figures `analytic` (found
// beforehand, so that the run's wall time covers them) when the request asks for them: the tables folder is created
// when missing (with its parents); pair_markers.tsv, power.tsv, individuals.tsv, individual_summary.tsv and run.json go
// into it; the page goes to htmlFile, whose folder must exist. On failure nothing is left behind, created folders
// included, and the error says what could not be written.
std::optional<Error> stageResultFiles(const ResultsRequest& request, const ResultsInput& input,
                                      const AnalyticFigures* analytic, StagedResults& staged);

// Renames the staged files into place. On failure no file of this run is left under the names
// asked for (files that were there before may be gone) and created folders are removed again.
std::optional<Error> commitResultFiles(StagedResults& staged);

// Removes the staged files and the folders created for them.
void discardResultFiles(StagedResults& staged);

// analyticFiguresOf (on input.info.threads threads, when asked for), stageResultFiles and
// commitResultFiles in one.
std::optional<Error> writeResultFiles(const ResultsRequest& request, const ResultsInput& input);

}  // namespace ostrel
