/*
 * Turns the results of a run into files in two steps: everything is derived and written under
 * temporary names, then renamed together. stageResultFiles works from derived figures to tables,
 * run record and page, and notes in one StagedResults the files and folders it makes.
 * commitResultFiles puts them in place, while discardResultFiles undoes them and also runs from
 * the destructor, so a commit has to come before the StagedResults goes out of scope.
 * writeResultFiles chains the steps for a caller with no analytic figures at hand.
 */
#include "results/result_files.h"

#include <algorithm>
#include <system_error>

#include "analysis/schedule.h"
#include "results/calibration.h"
#include "results/derived_results.h"
#include "results/html_page.h"
#include "results/result_tables.h"
#include "results/run_record.h"

namespace ostrel {
namespace {

namespace fs = std::filesystem;

std::string quoted(const fs::path& path) {
  std::string text = "'";
  text += path.string();
  text += '\'';
  return text;
}

// Creates `folder` and its missing parents; notes the ones it created, outermost first.
std::optional<std::string> createFolder(const fs::path& folder, std::vector<fs::path>& created) {
  std::error_code ec;
  if (fs::is_directory(folder, ec)) return std::nullopt;
  if (fs::exists(folder, ec)) return "cannot write tables into " + quoted(folder) + ": it is not a folder";
  std::vector<fs::path> missing;
  // Walks up from the folder to its nearest existing ancestor: for a/b/c with only a present,
  // `missing` holds a/b/c, then a/b. A relative path ends at an empty parent, but a root is its
  // own parent, so the break keeps the walk finite.
  for (fs::path at = folder; !at.empty() && !fs::exists(at, ec); at = at.parent_path()) {
    missing.push_back(at);
    if (at == at.parent_path()) break;
  }
  for (auto at = missing.rbegin(); at != missing.rend(); ++at) {
    if (!fs::create_directory(*at, ec) && ec) {
      return "cannot create the tables folder " + quoted(folder) + ": " + ec.message();
    }
    // Noted level by level, so that when a deeper one fails the caller still knows which folders
    // to take away.
    created.push_back(*at);
  }
  return std::nullopt;
}

void removeCreatedFolders(std::vector<fs::path>& created) {
  // Innermost first; a folder that someone else filled in the meantime stays.
  for (auto at = created.rbegin(); at != created.rend(); ++at) {
    std::error_code ignored;
    // Not recursive: a folder is deleted only when empty, so a parent has to wait until its child
    // is gone.
    fs::remove(*at, ignored);
  }
  created.clear();
}

// The returned function keeps a reference, so `text` must outlive it and must not be a temporary.
// A short write comes back as false.
std::function<bool(std::FILE*)> writing(const std::string& text) {
  return [&text](std::FILE* out) { return std::fwrite(text.data(), 1, text.size(), out) == text.size(); };
}

// The first failure ends the staging and its message is returned. Tables staged before it stay in
// `files` for the caller to discard.
std::optional<std::string> stageTables(const fs::path& folder, const ResultsInput& input, const DerivedResults& derived,
                                       std::vector<StagedFile>& files) {
  const auto stage = [&](const char* name, const std::function<bool(std::FILE*)>& write) {
    return stageFile(files, folder / name, write);
  };
  if (auto error = stage(kPairMarkersTable, [&](std::FILE* out) { return writePairMarkersTable(out, input); })) {
    return error;
  }
  if (auto error = stage(kPowerTable, [&](std::FILE* out) { return writePowerTable(out, input, derived); }))
    return error;
  if (auto error =
          stage(kIndividualsTable, [&](std::FILE* out) { return writeIndividualsTable(out, input, derived); })) {
    return error;
  }
  if (auto error = stage(kIndividualSummaryTable,
                         [&](std::FILE* out) { return writeIndividualSummaryTable(out, input, derived); })) {
    return error;
  }
  if (auto error =
          stage(kCalibrationTable, [&](std::FILE* out) { return writeCalibrationTable(out, input, derived); })) {
    return error;
  }
  if (auto error =
          stage(kPopulationsTable, [&](std::FILE* out) { return writePopulationsTable(out, input, derived); })) {
    return error;
  }
  return stage(kBestFitTable, [&](std::FILE* out) { return writeBestFitTable(out, input, derived); });
}

// The record names the files from the fixed list kTablesFolderFiles and the page from the request,
// not from what is staged so far, so it can mention the page before that is made.
std::optional<std::string> stageRunRecord(const fs::path& folder, const ResultsInput& input,
                                          const std::optional<fs::path>& htmlFile, std::vector<StagedFile>& files) {
  const std::vector<std::string> names(std::begin(kTablesFolderFiles), std::end(kTablesFolderFiles));
  const std::optional<std::string> page = htmlFile ? std::optional<std::string>(htmlFile->string()) : std::nullopt;
  const std::string record = runRecordText(input.info, names, page);
  return stageFile(files, folder / kRunRecord, writing(record));
}

}  // namespace

StagedResults::~StagedResults() { discardResultFiles(*this); }

AnalyticFigures analyticFiguresOf(const ResultsInput& input, TaskPool& pool) {
  const TestSchedule schedule = scheduleTests(input.info.answers, input.data, input.counts);
  return analyticFigures(input.data, input.counts, schedule, input.rows, input.info.answers.levelDivisor, pool);
}

std::optional<Error> stageResultFiles(const ResultsRequest& request, const ResultsInput& input,
                                      const AnalyticFigures* analytic, StagedResults& staged) {
  DerivedResults derived;
  // The returns above `fail` come before anything is staged and need no discard; errors after it
  // must go through `fail`.
  if (auto problem = deriveResults(input, derived)) {
    return Error{kExitFailure, "cannot write the result tables: " + *problem};
  }
  if (request.analyticFigures) {
    if (analytic == nullptr) return Error{kExitFailure, "cannot write the result tables: no analytic figures given"};
    useAnalyticFigures(input, *analytic, derived);
  }
  // Takes `derived` with the analytic figures already in it, and the warnings below are built from
  // this calibration, so the order matters.
  derived.calibration = calibrateResidents(input, derived);
  derived.populations = summarizePopulations(input.data, input.counts, input.info.threads);
  staged.warnings = misfitWarnings(input, derived.calibration);
  const auto fail = [&](std::string message) {
    discardResultFiles(staged);
    return std::optional<Error>(Error{kExitFailure, std::move(message)});
  };
  if (request.tablesFolder) {
    // Passes the staged list itself, so that `fail` also removes a chain of folders that was
    // created only in part.
    if (auto error = createFolder(*request.tablesFolder, staged.createdFolders)) return fail(*error);
    if (auto error = stageTables(*request.tablesFolder, input, derived, staged.files)) return fail(*error);
  }
  // The two files that state the wall time are made last, so it covers everything before them.
  ResultsInput timed = input;
  if (request.wallTime) timed.info.wallTimeSeconds = request.wallTime();
  if (request.tablesFolder) {
    if (auto error = stageRunRecord(*request.tablesFolder, timed, request.htmlFile, staged.files)) {
      return fail(*error);
    }
  }
  if (request.htmlFile) {
    const std::string page = htmlPageText(timed, derived);
    if (auto error = stageFile(staged.files, *request.htmlFile, writing(page))) return fail(*error);
  }
  return std::nullopt;
}

std::optional<Error> commitResultFiles(StagedResults& staged) {
  if (auto error = commitTogether(staged.files)) {
    removeCreatedFolders(staged.createdFolders);
    return Error{kExitFailure, *error};
  }
  // The folders now belong to the results. Forgetting them leaves the destructor's discard no
  // folder to remove.
  staged.createdFolders.clear();
  return std::nullopt;
}

void discardResultFiles(StagedResults& staged) {
  staged.files.clear();  // each staged file removes its temporary as it goes
  // Comes after the files, because a folder still holding a temporary could not be removed.
  removeCreatedFolders(staged.createdFolders);
}

std::optional<Error> writeResultFiles(const ResultsRequest& request, const ResultsInput& input) {
  std::optional<AnalyticFigures> analytic;
  if (request.analyticFigures) {
    // A thread count of zero or less still gives a pool of one.
    TaskPool pool(std::max(input.info.threads, 1));
    analytic = analyticFiguresOf(input, pool);
  }
  StagedResults staged;
  // A null pointer stands for figures not asked for. On an error the destructor of `staged`
  // discards whatever is left.
  if (auto error = stageResultFiles(request, input, analytic ? &*analytic : nullptr, staged)) return error;
  return commitResultFiles(staged);
}

}  // namespace ostrel
