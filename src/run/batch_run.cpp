#include "run/batch_run.h"

#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <system_error>

#include "results/result_files.h"
#include "results/run_results.h"
#include "run/analytic_run.h"
#include "run/draw_failure_messages.h"
#include "run/final_prompt.h"
#include "run/foreign_data_advice.h"
#include "run/progress_display.h"
#include "run/run_driver.h"
#include "run/shard_run.h"
#include "run/thread_count.h"
#include "util/staged_file.h"

namespace ostrel {
namespace {

// A message on standard error, after the live line is erased.
void tell(LiveLine* line, const char* format, ...) __attribute__((format(printf, 2, 3)));
void tell(LiveLine* line, const char* format, ...) {
  std::unique_lock<std::mutex> guard;
  if (line != nullptr) {
    guard = std::unique_lock<std::mutex>(line->lock);
    eraseLiveLine(*line);
  }
  std::fputs("ostrel: ", stderr);
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

RunParameters parametersOf(const BatchOptions& options) {
  RunParameters params;
  params.printData = options.listData ? 1 : 0;
  params.comment = options.comment;
  params.generationClasses = options.generationsInPast + 1;
  params.replications = options.replications;
  params.alpha = options.alpha;
  params.alphaDivisor = options.alphaDivisor;
  params.threads = options.threads ? *options.threads : threadCountForRun(std::getenv("OSTREL_THREADS"));
  params.seed = options.seed;
  params.streams = options.streams;
  return params;
}

std::string dataName(const BatchOptions& options) {
  return options.dataPath == "-" ? std::string("standard input") : "'" + options.dataPath + "'";
}

// The tables and the page of a complete run, under temporary names until the
// report is in place too.
std::optional<ResultsError> stageResults(const BatchOptions& options, const RunParameters& params,
                                         const RunRecords& run, const std::string& startTime,
                                         std::chrono::steady_clock::time_point start, StagedResults& staged) {
  RunInfo info = describeRun(analysisSettings(params), run.data, run.counts);
  info.dataFile = options.dataPath;
  info.comment = params.comment;
  if (options.seed) info.seed = *options.seed;
  info.streams = options.streams == RandomStreams::kIndependent ? "independent" : "exact";
  info.genotypeLines = run.data.genotypeLines;
  info.simulated = !options.analyticMethod;
  if (options.analyticMethod) info.randomNumbers = 0;
  info.startTimeUtc = startTime;
  info.wallTimeSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ResultsRequest request;
  if (options.tablesDir) request.tablesFolder = *options.tablesDir;
  if (options.htmlPath) request.htmlFile = *options.htmlPath;
  return stageResultFiles(request, ResultsInput{run.data, run.counts, run.power, run.individualRows, info}, staged);
}

// The run once the streams are open; the caller owns and closes them.
int runWithStreams(const BatchOptions& options, RunParameters& params, StagedFile* reportFile) {
  const std::string startTime = utcTimestampNow();
  const auto start = std::chrono::steady_clock::now();
  RunProgress progress;
  std::unique_ptr<ProgressDisplay> display;
  OutputChannels out{nullptr, params.outputFile};
  if (showsProgress(options.quiet, reportFile == nullptr)) {
    display = std::make_unique<ProgressDisplay>(stderr, progress);
    out.liveLine = &display->liveLine();
    out.numbersDone = &progress.numbersDone;
  }
  LiveLine* line = out.liveLine;

  RunRecords run;
  run.keepIndividualRows = options.tablesDir.has_value() || options.htmlPath.has_value();
  loadRun(params, out, run);
  if (!run.data.loadFailure.empty()) {
    tell(line, "%s", run.data.loadFailure.c_str());
    return kExitStatusRunFailed;
  }
  if (run.data.shortLineCount > 0) {
    tell(line, "warning: %d data lines with fewer than five fields were skipped (the first is line %d)",
         run.data.shortLineCount, run.data.firstShortLine);
  }
  if (run.data.nIndividuals == 0) {
    tell(line, "no genotype lines in %s", dataName(options).c_str());
    return kExitStatusRunFailed;
  }
  if (options.analyticMethod) {
    if (display) display->stop();
    prepareAnalyticRun(analysisSettings(params), run);
    StagedResults results;
    if (const std::optional<ResultsError> failed = stageResults(options, params, run, startTime, start, results)) {
      tell(nullptr, "%s", failed->message.c_str());
      return kExitStatusRunFailed;
    }
    if (const std::optional<ResultsError> failed = commitResultFiles(results)) {
      tell(nullptr, "%s", failed->message.c_str());
      return kExitStatusRunFailed;
    }
    return kExitStatusSuccess;
  }
  ShardWork work;
  if (options.shard || !options.mergeParts.empty()) {
    if (const std::optional<std::string> fault = prepareShardWork(options, params, run, work)) {
      if (display) display->stop();
      tell(nullptr, "%s", fault->c_str());
      return kExitStatusRunFailed;
    }
    params.shardWork = &work;
  }
  const PhaseEnd end = writeRunReport(params, out, run, AnalysisEngine{}, display ? &progress : nullptr);
  if (display) display->stop();
  if (options.shard) {
    // A failed draw is kept in the part; the merge reports it as the whole run would.
    if (const std::optional<std::string> error = writeShardPart(options, work)) {
      tell(nullptr, "%s", error->c_str());
      return kExitStatusRunFailed;
    }
    return kExitStatusSuccess;
  }
  if (end) {
    tell(nullptr,
         "a genotype draw found no genotype for the random number %6.4f; the allele counts do not fit "
         "the typed individuals, and the report is incomplete",
         end->randomNum);
    return kExitStatusRunFailed;
  }
  StagedResults results;  // discarded unless committed below
  if (run.keepIndividualRows) {
    if (const std::optional<ResultsError> failed = stageResults(options, params, run, startTime, start, results)) {
      tell(nullptr, "%s", failed->message.c_str());
      return kExitStatusRunFailed;
    }
  }
  if (reportFile != nullptr) {
    if (const std::optional<std::string> error = reportFile->commit()) {
      tell(nullptr, "cannot write the report '%s': %s", options.reportPath->c_str(), error->c_str());
      return kExitStatusRunFailed;
    }
  } else if (!flushReport(stdout)) {
    tell(nullptr, "cannot write the report to standard output: %s", std::strerror(errno));
    return kExitStatusRunFailed;
  }
  if (run.keepIndividualRows) {
    if (const std::optional<ResultsError> failed = commitResultFiles(results)) {
      tell(nullptr, "%s", failed->message.c_str());
      return kExitStatusRunFailed;
    }
  }
  return kExitStatusSuccess;
}

}  // namespace

int runBatch(const BatchOptions& options) {
  removeStagedFilesOnSignals();
  RunParameters params = parametersOf(options);
  std::error_code notAFolder;
  if (options.dataPath != "-" && std::filesystem::is_directory(options.dataPath, notAFolder)) {
    tell(nullptr, "cannot read the data file '%s': it is a folder; give a genotype data file",
         options.dataPath.c_str());
    return kExitStatusRunFailed;
  }
  if (const std::optional<std::string> advice = foreignDataAdvice(options.dataPath)) {
    tell(nullptr, "%s", advice->c_str());
    return kExitStatusRunFailed;
  }
  if (options.dataPath == "-") {
    params.inputFile = stdin;
  } else {
    params.inputFile = std::fopen(options.dataPath.c_str(), "r");
    if (params.inputFile == nullptr) {
      tell(nullptr, "cannot read the data file '%s': %s", options.dataPath.c_str(), std::strerror(errno));
      return kExitStatusRunFailed;
    }
  }
  StagedFile reportFile;  // removed unless committed
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> discarded(nullptr, std::fclose);
  if (options.shard) {
    // A shard writes no report: its lines go nowhere, its results to the partial file.
    discarded.reset(std::fopen("/dev/null", "w"));
    if (!discarded) {
      tell(nullptr, "cannot open /dev/null: %s", std::strerror(errno));
      if (params.inputFile != stdin) std::fclose(params.inputFile);
      return kExitStatusRunFailed;
    }
    params.outputFile = discarded.get();
  } else if (options.reportPath) {
    if (const std::optional<StageFailure> failed = StagedFile::open(*options.reportPath, reportFile)) {
      tell(nullptr, "cannot create the report '%s': %s", options.reportPath->c_str(), plainReason(*failed).c_str());
      if (params.inputFile != stdin) std::fclose(params.inputFile);
      return kExitStatusRunFailed;
    }
    params.outputFile = reportFile.stream();
  } else {
    params.outputFile = stdout;
  }

  int status = kExitStatusRunFailed;
  try {
    status = runWithStreams(options, params, options.reportPath && !options.shard ? &reportFile : nullptr);
  } catch (const std::bad_alloc&) {
    tell(nullptr, "not enough memory for these data");
    status = kExitStatusRunFailed;
  }
  // The loader has closed a named data file; a report not committed goes with reportFile.
  return status;
}

int runProgram(int argc, const char* const* argv) {
  if (argc <= 1) runOstrel();
  const CommandLine command = parseCommandLine(argc, argv);
  switch (command.kind) {
    case CommandLine::Kind::kHelp:
    case CommandLine::Kind::kVersion:
      std::fputs(command.text.c_str(), stdout);
      return std::fflush(stdout) == 0 && !std::ferror(stdout) ? kExitStatusSuccess : kExitStatusRunFailed;
    case CommandLine::Kind::kUsageError:
      std::fputs(command.text.c_str(), stderr);
      return kExitStatusUsage;
    case CommandLine::Kind::kRun:
      break;
  }
  return runBatch(command.options);
}

}  // namespace ostrel
