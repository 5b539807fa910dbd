// The phases of an analytic run timed apart, for the growth of the analytic
// figures with individuals, markers and populations:
//
//   ostrel_analytic_bench DATA [THREADS [CLASSES [POPMAP]]]
//
// loads DATA (ostrel's text format, or VCF, BCF or a PLINK .bed read directly,
// its populations from POPMAP: a map file or fam, the default for a .bed) as
// `ostrel --method analytic` does, then
// times the schedule, the rows (observed ratios) and the analytic figures on
// one pool of THREADS threads (default 2) for CLASSES generation classes
// (default 3, as -g 2), and prints one line: the sizes, each phase's wall
// time, the processor time of the whole and the peak resident memory.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "analysis/analytic_figures.h"
#include "analysis/analytic_rows.h"
#include "analysis/schedule.h"
#include "data/population_counts.h"
#include "import/genotype_file.h"
#include "run/run_driver.h"
#include "util/task_pool.h"

namespace {

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  using namespace ostrel;
  if (argc < 2) {
    std::fprintf(stderr, "usage: ostrel_analytic_bench DATA [THREADS [CLASSES [POPMAP]]]\n");
    return 2;
  }
  const int threads = argc > 2 ? std::atoi(argv[2]) : 2;
  const int classes = argc > 3 ? std::atoi(argv[3]) : 3;
  std::FILE* quiet = std::fopen("/dev/null", "w");
  RunParameters params;
  params.dataPath = argv[1];
  params.outputFile = quiet;
  params.answers.generationClasses = classes;
  const GenotypeFileKind kind = genotypeFileKind(params.dataPath);
  if (kind == GenotypeFileKind::kText) {
    params.inputFile = std::fopen(argv[1], "r");
  } else {
    GenotypeFileOptions options;
    options.path = params.dataPath;
    options.popmap = argc > 4 ? argv[4] : kind == GenotypeFileKind::kPlink ? "fam" : "";
    params.genotypeFile = options;
    params.readingMessages = nullptr;
  }
  if ((kind == GenotypeFileKind::kText && params.inputFile == nullptr) || quiet == nullptr) {
    std::fprintf(stderr, "cannot open %s\n", argv[1]);
    return 1;
  }
  auto start = std::chrono::steady_clock::now();
  RunRecords run;
  if (loadRun(params, OutputChannels{quiet, quiet}, run)) {
    std::fprintf(stderr, "cannot load %s\n", argv[1]);
    return 1;
  }
  countAlleles(run.data, run.counts);
  const double load = secondsSince(start);
  TaskPool pool(threads);
  start = std::chrono::steady_clock::now();
  const TestSchedule schedule = scheduleTests(params.answers, run.data, run.counts);
  const double scheduling = secondsSince(start);
  start = std::chrono::steady_clock::now();
  const IndividualResults rows = analyticRows(run.data, run.counts, schedule, pool);
  const double ratios = secondsSince(start);
  start = std::chrono::steady_clock::now();
  const AnalyticFigures figures = analyticFigures(run.data, run.counts, schedule, rows, 20, pool);
  const double tails = secondsSince(start);
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const double processor = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
  std::printf(
      "individuals %d populations %d markers %d threads %d tests %zu: load %.2f s, schedule %.2f s, observed ratios "
      "%.2f s, analytic figures %.2f s; processor %.1f s; peak %.0f MB\n",
      run.data.nIndividuals, run.data.nPopulations, run.data.nMarkers, threads, figures.rows.size(), load, scheduling,
      ratios, tails, processor, static_cast<double>(usage.ru_maxrss) / 1024.0);
  return 0;
}
