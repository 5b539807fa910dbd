#pragma once
// Inputs of the result tables and the page: a data set with its power matrix
// and individual rows set by hand, small enough that every expected line can
// be written out; and whole runs made in-process, as the program makes them.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "analysis/analysis_fixture.h"
#include "analysis/analytic_figures.h"
#include "analysis/schedule.h"
#include "analysis/test_outcomes.h"
#include "results/run_results.h"
#include "run/run_driver.h"
#include "run/run_parameters.h"
#include "util/task_pool.h"

namespace ostrel::results_test {

// Three lakes with two fish each; north and west share L1 only, south and west share nothing.
inline const std::string kLakes =
    "n1 north L1 120 124\n"
    "n1 north L2 7 7\n"
    "n2 north L1 124 128\n"
    "s1 south L2 9 7\n"
    "s2 south L2 7 7\n"
    "w1 west L1 120 120\n"
    "w2 west L1 128 124\n";

struct HandRun {
  analysis_test::Fixture fixture;
  IndividualResults rows;
  RunInfo info;

  ResultsInput input() const { return ResultsInput{fixture.data, fixture.counts, fixture.power, rows, info}; }
};

// Rows for every test in the report's order, each made by `rowOf`; the power matrix holds
// 0.5 + tested / 10 + source / 100 + class / 1000 and critical values of minus that.
inline HandRun handRun(const std::string& dataText, std::int32_t generations, std::int32_t replications,
                       const std::function<IndividualRow(const IndividualTest&)>& rowOf) {
  HandRun run{analysis_test::loadFixture(dataText, generations, replications), {}, {}};
  const GenotypeData& data = run.fixture.data;
  for (std::int32_t k = 0; k < generations; ++k) {
    for (std::int32_t p = 0; p < data.nPopulations; ++p) {
      for (std::int32_t q = 0; q < data.nPopulations; ++q) {
        if (p == q) continue;
        powerAt(run.fixture.power, p, q, k) = 0.5 + p / 10.0 + q / 100.0 + k / 1000.0;
        criticalAt(run.fixture.power, p, q, k) = -powerAt(run.fixture.power, p, q, k);
      }
    }
  }
  for (std::int32_t s = 0; s < generations; ++s) {
    for (std::int32_t g = 0; g < data.nPopulations; ++g) {
      for (const std::int32_t i : run.fixture.counts.popMembers[static_cast<std::size_t>(g)]) {
        for (std::int32_t gg = 0; gg < data.nPopulations; ++gg) {
          if (gg == g) continue;
          const IndividualTest test{s, g, i, gg};
          run.rows.push_back(IndividualResult{test, rowOf(test)});
        }
      }
    }
  }
  run.info = describeRun(run.fixture.answers, run.fixture.tuning.threads, data, run.fixture.counts);
  run.info.dataFile = "lakes.txt";
  run.info.genotypeLines = 7;
  run.info.startTimeUtc = "2024-05-01T09:30:00Z";
  run.info.wallTimeSeconds = 0.25;
  return run;
}

// A whole run made in-process as the program makes it, rows kept, with its report.
struct WholeRun {
  RunParameters params;
  RunRecords records;
  std::string report;
  RunInfo info;

  ResultsInput input() const {
    return ResultsInput{records.data, records.counts, records.power, records.individualRows, info};
  }
};

inline std::unique_ptr<WholeRun> wholeRun(const std::filesystem::path& dataFile, std::int32_t generations,
                                          std::int32_t replications, double alpha, std::int32_t threads = 2) {
  auto run = std::make_unique<WholeRun>();
  run->params.inputFile = std::fopen(dataFile.c_str(), "r");
  if (run->params.inputFile == nullptr) throw std::runtime_error("cannot open " + dataFile.string());
  std::FILE* report = std::tmpfile();
  std::FILE* console = std::tmpfile();
  run->params.outputFile = report;
  run->params.answers.generationClasses = generations;
  run->params.answers.replications = replications;
  run->params.answers.level = alpha;
  run->params.answers.levelDivisor = static_cast<std::int32_t>(1.0 / alpha);
  run->params.tuning.threads = threads;
  run->params.comment = "result tables";
  const OutputChannels out{console, report};
  run->records.keepIndividualRows = true;
  loadRun(run->params, out, run->records);
  if (writeRunReport(run->params, out, run->records)) throw std::runtime_error("a draw failed");
  run->report = analysis_test::contentOf(report);
  std::fclose(report);
  std::fclose(console);
  run->info = describeRun(run->params.answers, run->params.tuning.threads, run->records.data, run->records.counts);
  std::FILE* lines = std::fopen(dataFile.c_str(), "r");
  char line[4096];
  while (lines != nullptr && std::fgets(line, sizeof line, lines) != nullptr) {
    if (line[0] != '%' && line[0] != '\n') ++run->info.genotypeLines;
  }
  if (lines != nullptr) std::fclose(lines);
  run->info.dataFile = dataFile.filename().string();
  run->info.startTimeUtc = "2024-05-01T09:30:00Z";
  return run;
}

// The analytic figures of every test of `input` at critical level 1 / 20, on `threads` threads.
inline AnalyticFigures analyticFiguresOn(const ResultsInput& input, std::int32_t threads) {
  TaskPool pool(threads);
  const TestSchedule schedule = scheduleTests(input.info.answers, input.data, input.counts);
  return analyticFigures(input.data, input.counts, schedule, input.rows, 20, pool);
}

}  // namespace ostrel::results_test
