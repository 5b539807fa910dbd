#include "run/batch_run.h"

#include <algorithm>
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
#include <utility>
#include <vector>

#include "analysis/analytic_figures.h"
#include "analysis/draw_counts.h"
#include "analysis/population_tables.h"
#include "analysis/schedule.h"
#include "cli/output_folders.h"
#include "data/population_counts.h"
#include "formats/gzip_magic.h"
#include "results/population_order.h"
#include "results/result_files.h"
#include "results/result_tables.h"
#include "results/run_results.h"
#include "run/analytic_run.h"
#include "run/binary_data.h"
#include "run/draw_failure_messages.h"
#include "run/final_prompt.h"
#include "run/foreign_data_advice.h"
#include "run/merge_replay.h"
#include "run/progress_display.h"
#include "run/run_driver.h"
#include "run/run_time_estimate.h"
#include "run/shard_collector.h"
#include "run/shard_run.h"
#include "run/thread_count.h"
#include "util/control_bytes.h"
#include "util/output_lock.h"
#include "util/staged_file.h"

namespace ostrel {
namespace {

// A message on standard error, after the live line is erased.
void tell(LiveLine* line, const char* format, ...) __attribute__((format(printf, 2, 3)));
void tell(LiveLine* line, const char* format, ...) {
  // Stays empty without a live line; otherwise it holds the lock until return, so no other holder
  // of line->lock can write between the erase and the end of the message.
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

// The tables' warnings name populations, whose names may hold control bytes: on a terminal those
// would act as commands, so they are shown as the tables show them, \xHH.
void tellWarnings(const std::vector<std::string>& warnings) {
  for (const std::string& warning : warnings) tell(nullptr, "warning: %s", withControlBytesEscaped(warning).c_str());
}

RunParameters parametersOf(const BatchOptions& options) {
  RunParameters params;
  params.listData = options.listData;
  params.comment = options.comment;
  if (options.dataPath != "-") params.dataPath = options.dataPath;
  params.answers = options.answers;
  params.tuning.threads = options.threads ? *options.threads : threadCountForRun(std::getenv("OSTREL_THREADS"));
  return params;
}

// A run that cannot go on: status 1 and the message.
Error failure(std::string message) { return Error{kExitFailure, std::move(message)}; }

std::string dataName(const BatchOptions& options) {
  return options.dataPath == "-" ? std::string("standard input") : "'" + options.dataPath + "'";
}

// Every file or folder the run writes.
std::vector<std::filesystem::path> outputsOf(const BatchOptions& options) {
  std::vector<std::filesystem::path> outputs;
  if (options.shard) {
    if (options.partialPath) outputs.emplace_back(*options.partialPath);
    return outputs;
  }
  if (options.reportPath) outputs.emplace_back(*options.reportPath);
  if (options.tablesDir) outputs.emplace_back(*options.tablesDir);
  if (options.htmlPath) outputs.emplace_back(*options.htmlPath);
  return outputs;
}

// Every file the run writes, the tables folder's one by one.
std::vector<std::filesystem::path> filesWritten(const BatchOptions& options) {
  std::vector<std::filesystem::path> files;
  for (const std::filesystem::path& output : outputsOf(options)) {
    if (options.tablesDir && output == *options.tablesDir) {
      for (const char* name : kTablesFolderFiles) files.push_back(output / name);
    } else {
      files.push_back(output);
    }
  }
  return files;
}

// The tables and the page of a complete run, under temporary names until the
// report is in place too. The analytic figures of the tests of `schedule` are
// found on `pool` first, so that the wall time the files record covers them.
std::optional<Error> stageResults(const BatchOptions& options, const RunParameters& params, const RunRecords& run,
                                  const TestSchedule& schedule, TaskPool& pool, const std::string& startTime,
                                  std::chrono::steady_clock::time_point start,
                                  const std::vector<std::int32_t>& populationOrder, StagedResults& staged) {
  std::optional<AnalyticFigures> analytic;
  if (!options.noAnalytic) {
    analytic = analyticFigures(run.data, run.counts, schedule, run.individualRows, params.answers.levelDivisor, pool);
  }
  RunInfo info = describeRun(params.answers, params.tuning.threads, run.data, run.counts);
  info.dataFile = options.dataPath;
  info.comment = params.comment;
  info.genotypeLines = run.data.genotypeLines;
  info.simulated = options.answers.method == RunMethod::kSimulation;
  info.fdr = options.fdr;
  if (!info.simulated) info.randomNumbers = 0;
  info.startTimeUtc = startTime;
  info.populationOrder = populationOrder;
  ResultsRequest request;
  // From the program's start to the making of the last files, which state it.
  request.wallTime = [start] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  if (options.tablesDir) request.tablesFolder = *options.tablesDir;
  if (options.htmlPath) request.htmlFile = *options.htmlPath;
  request.analyticFigures = analytic.has_value();
  return stageResultFiles(request, ResultsInput{run.data, run.counts, run.power, run.individualRows, info},
                          analytic ? &*analytic : nullptr, staged);
}

// The run once the streams are open; the caller owns and closes them.
std::optional<Error> runWithStreams(const BatchOptions& options, RunParameters& params, StagedFile* reportFile,
                                    std::chrono::steady_clock::time_point start,
                                    const std::vector<OrderName>& orderNames) {
  const std::string startTime = utcTimestampNow();
  RunProgress progress;
  std::unique_ptr<ProgressDisplay> display;
  OutputChannels out{nullptr, params.outputFile};
  if (showsProgress(options.quiet, reportFile == nullptr)) {
    display = std::make_unique<ProgressDisplay>(stderr, progress);
    out.liveLine = &display->liveLine();
    out.numbersDone = &progress.numbersDone;
  }
  // The display is gone before the caller shows an error.
  const auto stopDisplay = [&] {
    if (display) display->stop();
  };

  RunRecords run;
  run.keepIndividualRows = options.tablesDir.has_value() || options.htmlPath.has_value();
  if (std::optional<Error> failed = loadRun(params, out, run)) {
    stopDisplay();
    return failed;
  }
  if (run.data.shortLineCount > 0) {
    tell(out.liveLine, "warning: %d data lines with fewer than five fields were skipped (the first is line %d)",
         run.data.shortLineCount, run.data.firstShortLine);
  }
  if (run.data.nIndividuals == 0) {
    stopDisplay();
    return failure("no genotype lines in " + dataName(options));
  }
  std::vector<std::int32_t> populationOrder;
  if (options.populationOrderPath) {
    Result<PopulationOrder> resolved =
        resolvePopulationOrder(orderNames, run.data.populationNames, *options.populationOrderPath);
    if (!resolved) {
      stopDisplay();
      return resolved.error();
    }
    if (!resolved->leftOut.empty()) {
      std::string names;
      for (const std::string& name : resolved->leftOut) names += (names.empty() ? "" : ", ") + name;
      tell(out.liveLine,
           "warning: --population-order '%s' leaves out %zu of the %d populations (%s); they follow in "
           "the data's order",
           options.populationOrderPath->c_str(), resolved->leftOut.size(), run.data.nPopulations, names.c_str());
    }
    populationOrder = std::move(resolved->order);
  }
  if (options.answers.method == RunMethod::kAnalytic) {
    stopDisplay();
    TaskPool pool(std::max(params.tuning.threads, 1));
    const TestSchedule schedule = prepareAnalyticRun(params.answers, run, pool);
    StagedResults results;
    if (std::optional<Error> failed =
            stageResults(options, params, run, schedule, pool, startTime, start, populationOrder, results)) {
      return failed;
    }
    tellWarnings(results.warnings);
    return commitResultFiles(results);
  }
  ShardWork work;
  if (options.shard || !options.mergeParts.empty()) {
    if (std::optional<Error> failed = prepareShardWork(options, params, run, work)) {
      stopDisplay();
      return failed;
    }
  }
  // A shard computes its own tests and collects them; a merge replays the parts.
  const AnalysisEngine engine = options.shard                 ? collectingEngine(AnalysisEngine{}, work)
                                : !options.mergeParts.empty() ? replayEngine(work)
                                                              : AnalysisEngine{};
  if (options.mergeParts.empty()) {
    // Said once, before the simulation, whether or not standard error is a terminal.
    countAlleles(run.data, run.counts);
    std::uint64_t draws = randomNumbersOfRun(params.answers, run.data, run.counts);
    if (options.shard) draws /= static_cast<std::uint64_t>(std::max(options.shard->shards, 1));
    const TableLayout tables =
        planTables(run.data, std::max(params.tuning.threads, 1), params.tuning.tableMemoryBudget, false);
    const RunTimeEstimate estimate = estimateRunTime(run.data, tables.tabled, draws, params.tuning.threads);
    if (std::optional<std::string> notice = longRunNotice(run.data, estimate)) {
      tell(out.liveLine, "%s", notice->c_str());
    }
  }
  const PhaseEnd end = writeRunReport(params, out, run, engine, display ? &progress : nullptr);
  stopDisplay();
  // A failed draw is kept in the part; the merge reports it as the whole run would.
  if (options.shard) return writeShardPart(options, work);
  if (end) {
    char randomNumber[32];
    std::snprintf(randomNumber, sizeof randomNumber, "%6.4f", end->randomNum);
    return failure(std::string("a genotype draw found no genotype for the random number ") + randomNumber +
                   "; the allele counts do not fit the typed individuals, and the report is incomplete");
  }
  StagedResults results;  // discarded unless committed below
  if (run.keepIndividualRows) {
    TaskPool pool(std::max(params.tuning.threads, 1));
    const TestSchedule schedule = scheduleTests(params.answers, run.data, run.counts);
    if (std::optional<Error> failed =
            stageResults(options, params, run, schedule, pool, startTime, start, populationOrder, results)) {
      return failed;
    }
  }
  if (reportFile != nullptr) {
    if (const std::optional<std::string> error = reportFile->settle()) {
      return failure("cannot write the report '" + *options.reportPath + "': " + *error);
    }
    if (run.keepIndividualRows) {
      // The report joins the tables and the page, so the whole set is renamed into place as one.
      results.files.insert(results.files.begin(), std::move(*reportFile));
      return commitResultFiles(results);
    }
    if (const std::optional<std::string> error = reportFile->commit()) {
      return failure("cannot write the report '" + *options.reportPath + "': " + *error);
    }
    return std::nullopt;
  }
  if (!flushReport(stdout)) {
    return failure(std::string("cannot write the report to standard output: ") + std::strerror(errno));
  }
  if (run.keepIndividualRows) {
    tellWarnings(results.warnings);
    return commitResultFiles(results);
  }
  return std::nullopt;
}

// The batch run up to the Error that ends it, if any; runBatch shows it.
std::optional<Error> batchRun(const BatchOptions& options, std::chrono::steady_clock::time_point start) {
  RunParameters params = parametersOf(options);
  // A name that cannot be written is found before the data are read, not after the run.
  if (std::optional<std::string> unwritable = findUnwritableOutput(options)) return failure(std::move(*unwritable));
  std::vector<OrderName> orderNames;
  if (options.populationOrderPath) {
    Result<std::vector<OrderName>> read = readPopulationOrder(*options.populationOrderPath);
    if (!read) return read.error();
    orderNames = std::move(*read);
  }
  std::error_code notAFolder;
  if (options.dataPath != "-" && std::filesystem::is_directory(options.dataPath, notAFolder)) {
    return failure("cannot read the data file '" + options.dataPath + "': it is a folder; give a genotype data file");
  }
  const GenotypeFileKind kind = genotypeFileKind(options.dataPath);
  const bool shapingOptions = !options.popmap.empty() || options.passOnly || options.renameMarkers;
  if (kind != GenotypeFileKind::kText) {
    params.genotypeFile = GenotypeFileOptions{options.dataPath, options.popmap, options.passOnly, options.renameMarkers,
                                              std::max(params.tuning.threads, 1)};
    params.inputFile = nullptr;
  } else if (shapingOptions) {
    return Error{kExitUsage, "--popmap, --pass-only and --rename-markers are for VCF, BCF or PLINK data; " +
                                 dataName(options) + " is read as ostrel's text format"};
  } else if (std::optional<std::string> advice = foreignDataAdvice(options.dataPath)) {
    return failure(std::move(*advice));
  } else if (std::optional<std::string> binary = notTextAdvice(options.dataPath)) {
    return failure(std::move(*binary));
  }
  // Held until the run ends: a second run with one of these outputs is refused, not mixed in.
  OutputLocks locks;
  if (std::optional<std::string> taken = locks.lock(outputsOf(options), utcTimestampNow())) {
    return failure(std::move(*taken));
  }
  // A read-only output is found now, not after the whole run.
  for (const std::filesystem::path& output : filesWritten(options)) {
    if (isReadOnlyFile(output)) {
      return failure("cannot write '" + output.string() + "': it is read-only; remove it or make it writable first");
    }
  }
  if (params.genotypeFile) {
    // Read directly by loadRun.
  } else if (options.dataPath == "-") {
    // A named file is recognised by foreignDataAdvice; a pipe is looked at here, by its first bytes.
    const std::optional<bool> gzipped = startsWithGzipMagic(stdin);
    if (!gzipped) return failure("cannot read standard input: its first bytes could not be put back for reading");
    if (*gzipped) {
      return failure(
          "standard input is gzip-compressed, and ostrel reads its genotype data as plain text; decompress it on "
          "the way in: gzip -dc FILE.gz | ostrel [OPTIONS] - (compressed VCF goes through ostrel-convert instead: "
          "ostrel-convert FILE.vcf.gz --popmap POPMAP | ostrel [OPTIONS] -)");
    }
    params.inputFile = stdin;
  } else {
    params.inputFile = std::fopen(options.dataPath.c_str(), "r");
    if (params.inputFile == nullptr) {
      return failure("cannot read the data file '" + options.dataPath + "': " + std::strerror(errno));
    }
  }
  StagedFile reportFile;  // removed unless committed
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> discarded(nullptr, std::fclose);
  if (options.shard) {
    // A shard writes no report: its lines go nowhere, its results to the partial file.
    discarded.reset(std::fopen("/dev/null", "w"));
    if (!discarded) {
      Error failed = failure(std::string("cannot open /dev/null: ") + std::strerror(errno));
      if (params.inputFile != stdin && params.inputFile != nullptr) std::fclose(params.inputFile);
      return failed;
    }
    params.outputFile = discarded.get();
  } else if (options.reportPath) {
    if (const std::optional<StageFailure> failed = StagedFile::open(*options.reportPath, reportFile)) {
      if (params.inputFile != stdin && params.inputFile != nullptr) std::fclose(params.inputFile);
      return failure("cannot create the report '" + *options.reportPath + "': " + plainReason(*failed));
    }
    params.outputFile = reportFile.stream();
  } else {
    params.outputFile = stdout;
  }

  try {
    return runWithStreams(options, params, options.reportPath && !options.shard ? &reportFile : nullptr, start,
                          orderNames);
  } catch (const std::bad_alloc&) {
    return failure("not enough memory for these data");
  }
  // The loader has closed a named data file; a report not committed goes with reportFile.
}

}  // namespace

int runBatch(const BatchOptions& options, std::chrono::steady_clock::time_point programStart) {
  removeStagedFilesOnSignals();
  const std::optional<Error> failed = batchRun(options, programStart);
  if (!failed) return kExitSuccess;
  tell(nullptr, "%s", failed->message.c_str());
  return failed->status;
}

int runProgram(int argc, const char* const* argv) {
  const auto programStart = std::chrono::steady_clock::now();
  if (argc <= 1) return runOstrel();
  const CommandLine command = parseCommandLine(argc, argv);
  switch (command.kind) {
    case CommandLine::Kind::kHelp:
    case CommandLine::Kind::kVersion:
      std::fputs(command.text.c_str(), stdout);
      return std::fflush(stdout) == 0 && !std::ferror(stdout) ? kExitSuccess : kExitFailure;
    case CommandLine::Kind::kUsageError:
      std::fputs(command.text.c_str(), stderr);
      return kExitUsage;
    case CommandLine::Kind::kRun:
      break;
  }
  return runBatch(command.options, programStart);
}

}  // namespace ostrel
