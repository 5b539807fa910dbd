/*
 * Takes one run from its answers to an exit status. runOstrel gets the parameters, loadRun fills
 * the RunRecords from the data, and writeRunReport passes those records through the engine's
 * pairwise phase and then its individual phase, writing the report around them. Failures come back
 * as optionals, where a value means stop and an empty one means go on. The order matters: counts
 * need loaded data, the phases need counts, and the power tables need the finished pair phase.
 */
#include "run/run_driver.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "analysis/draw_counts.h"
#include "data/data_listing.h"
#include "data/genotype_loader.h"
#include "run/draw_failure_messages.h"
#include "run/final_prompt.h"
#include "run/interrupted_report.h"
#include "run/parameter_dialogue.h"
#include "run/report_frame.h"
#include "run/report_writer.h"
#include "run/run_size.h"
#include "run/thread_count.h"

namespace ostrel {

std::optional<Error> loadRun(const RunParameters& params, const OutputChannels& out, RunRecords& run) {
  writeProgress(out, "\n Reading data file ... \n");
  // After the first pass, before anything is allocated: data that would not fit are refused.
  const RunSizeCheck fitsInMemory = [&](const GenotypeData& counted, std::uint64_t genotypeBytes) {
    // The estimate reads keepIndividualRows at this point, so a caller that wants the rows must
    // set the flag before loadRun for them to be counted.
    const RunSize size = estimateRunSize(counted, genotypeBytes, params.answers.generationClasses,
                                         params.tuning.threads, run.keepIndividualRows);
    const std::string name = params.dataPath.empty() ? std::string("standard input") : "'" + params.dataPath + "'";
    return refuseOversizedRun(name, counted, size, memoryLimitBytes());
  };
  const auto allocate = [&](const GenotypeData& counted) {
    allocatePopulationCounts(counted, run.counts);
    allocatePowerMatrix(run.power, counted.nPopulations, params.answers.generationClasses);
  };
  // The streamed loader gets allocate as a callback, while the genotype-file reader takes only the
  // size check; hence the separate call to allocate after the load.
  Result<GenotypeData> loaded = params.genotypeFile
                                    ? readGenotypeFile(*params.genotypeFile, params.readingMessages, fitsInMemory)
                                    : loadGenotypeData(params.inputFile, allocate, std::tmpfile, fitsInMemory);
  // Leaves before the move below, so a failed load does not replace run.data.
  if (!loaded) return loaded.error();
  if (params.genotypeFile) allocate(*loaded);
  run.data = std::move(*loaded);
  if (run.data.shortLineCount > 0) {
    writeConsole(out, "\n Warning: %d data lines with fewer than five fields were skipped (the first is line %d).\n",
                 run.data.shortLineCount, run.data.firstShortLine);
  }
  // Reads run.data and fills run.counts, so it has to come after both the move and the allocation.
  buildPopulationMembers(run.data, run.counts);
  // Without a given seed, run.rng stays in the state it was constructed with.
  if (params.answers.seedGiven) run.rng = seededRandom(params.answers.seed);
  return std::nullopt;
}

PhaseEnd writeRunReport(const RunParameters& params, const OutputChannels& out, RunRecords& run,
                        const AnalysisEngine& engine, RunProgress* progress) {
  const RunAnswers& answers = params.answers;
  const GenotypeData& data = run.data;

  writeReport(out, "\n%s\n", params.comment.c_str());
  writeProgress(out, "\n Writing out data ... \n");
  writeDataListing(data, run.counts, out.report, params.listData);
  writeReport(out, "%s", kBanner);
  writeReport(out, "\n\n Analyses of data for %d individuals and %d polymorphisms.", data.nIndividuals, data.nMarkers);
  // The classes include class 0, the one without mixture, so 4 classes are reported as 3
  // generations into the past.
  writeReport(out, "\n\n Testing for %d generations into the past; %d iterations per test.\n",
              answers.generationClasses - 1, answers.replications);
  // Independent streams print their seed whether or not the user gave one; otherwise the seed line
  // appears only for a given seed.
  if (answers.streams == RandomStreams::kIndependent) {
    writeReport(out, " Random numbers: independent streams per test (Philox4x32-10), seed %d.\n", answers.seed);
  } else if (answers.seedGiven) {
    writeReport(out, " Random number seed: %d.\n", answers.seed);
  }
  // Must precede randomNumbersOfRun and both engine phases, which are handed these counts.
  countAlleles(data, run.counts);
  if (progress != nullptr) {
    progress->numbersTotal = randomNumbersOfRun(answers, data, run.counts);
    progress->phase = RunPhase::kPairwisePower;
  }

  writeReport(out, "%s", kSeparator);
  writeProgress(out, "\n Counting markers and calculating power for population pairs ... \n");
  const ReportWriter writer(out, data);
  // A value here is a failed draw. Returning at once keeps what the pair phase has already written
  // and leaves out the power tables, whose matrix may be only partly filled.
  if (PhaseEnd end = engine.pairwise(answers, params.tuning, writer, data, run.counts, run.power, run.rng)) return end;
  writeReport(out, "%s", kSeparator);
  writePowerTables(answers, out, data, run.power);
  writeReport(out, "%s", kSeparator);
  writeProgress(out, "\n Starting analyses for individuals ... \n");
  if (progress != nullptr) progress->phase = RunPhase::kIndividualTests;
  // A null pointer tells the individual phase that no rows are to be kept.
  IndividualResults* rows = run.keepIndividualRows ? &run.individualRows : nullptr;
  // This phase gets the same run.rng the pair phase was given, so the order of the two calls is
  // part of what a seed reproduces.
  if (PhaseEnd end = engine.individual(answers, params.tuning, writer, data, run.counts, run.rng, rows)) return end;

  writeReport(out, "\n\n * Significance level for power tests is: %6.4f\n", answers.level);
  writeReport(out, "%s", kClosing);
  return std::nullopt;
}

int runOstrel(const AnalysisEngine& engine, std::FILE* in, std::FILE* console) {
  // On failure there are no parameters and no report stream to close, so the message goes straight
  // to the console and the error's own status is returned.
  Result<RunParameters> asked = askParameters(in, console);
  if (!asked) {
    std::fprintf(console, "\n *** %s ***\n", asked.error().message.c_str());
    std::fflush(console);
    return asked.error().status;
  }
  RunParameters& params = *asked;
  // Until the report is complete, an interrupted run leaves the file as the dialogue created it.
  InterruptedReportGuard interrupted(params.outputFile != console ? params.outputFile : nullptr);
  // The final prompt flushes the report; a report file is closed as the run returns.
  const auto closeReport = [&](int status) {
    // A report on the console uses the caller's stream, which stays open. At the calls below,
    // waitForQuit is an argument and so finishes before this body runs; the prompt can still flush
    // the report before it is closed.
    if (params.outputFile != console) std::fclose(params.outputFile);
    return status;
  };
  params.tuning.threads = threadCountForRun(std::getenv("OSTREL_THREADS"));
  OutputChannels out{console, params.outputFile};
  RunProgress progress;
  // Declared after progress, so it is destroyed first and does not outlive the counters it was
  // given.
  std::unique_ptr<ProgressDisplay> display;
  if (showsProgress(false, params.outputFile == console)) {
    display = std::make_unique<ProgressDisplay>(stderr, progress);
    // ReportWriter keeps its own copy of the channels, so these pointers must be in place before
    // writeRunReport creates it.
    out.liveLine = &display->liveLine();
    out.numbersDone = &progress.numbersDone;
  }
  RunRecords run;
  if (const std::optional<Error> failed = loadRun(params, out, run)) {
    // The display stops before the message is written, so that the live line and the message do
    // not mix on a shared terminal.
    if (display) display->stop();
    writeConsole(out, "\n *** %s ***\n", failed->message.c_str());
    // The guard was given the report file, so each path releases it before closeReport closes that
    // file.
    interrupted.release();
    return closeReport(waitForQuit(out.report, in, console, true));
  }
  const PhaseEnd end = writeRunReport(params, out, run, engine, display ? &progress : nullptr);
  if (display) display->stop();
  if (end) {
    writeDrawFailureMessages(console, *end);
    interrupted.release();
    return closeReport(waitForQuit(out.report, in, console));
  }
  // The final prompt reports a failed write in place of the completion message.
  if (flushReport(out.report)) {
    writeProgress(out, "\n\n\n Ostrel has completed its run successfully. \n\n\n");
  }
  interrupted.release();
  return closeReport(waitForQuit(out.report, in, console));
}

}  // namespace ostrel
