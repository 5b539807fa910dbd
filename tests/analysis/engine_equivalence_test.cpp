// The program's engine against the plainly written one. For every input and
// every thread count both must leave the same report, console, generator state
// and power values, byte for byte; when a draw fails they must stop at the same
// place with the same messages; and the two built programs must agree whatever
// OSTREL_THREADS says.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "analysis/analysis_engine.h"
#include "analysis/analysis_fixture.h"
#include "analysis/individual_tests.h"
#include "analysis/marker_pair.h"
#include "analysis/population_tables.h"
#include "analysis/schedule.h"
#include "model/draw_kernels.h"
#include "oracle/straightforward_engine.h"
#include "run/draw_failure_messages.h"
#include "run/merge_replay.h"
#include "run/run_driver.h"
#include "run/run_parameters.h"
#include "run/shard_collector.h"
#include "shards/shard_plan.h"
#include "support/console_texts.h"
#include "support/program_run.h"

namespace ostrel {
namespace {

namespace fs = std::filesystem;
using analysis_test::Captured;
using analysis_test::Fixture;

// ---------------------------------------------------------------------------
// Data sets

// Two ponds at three markers. Loc3 shows one allele only; b2 is not typed at
// Loc2 and b3 not at Loc3; b1 and b3 give their alleles in falling order.
const char* const kTiny =
    "% two ponds at three markers\n"
    "a1 east Loc1 101 103\n"
    "a1 east Loc2 7 9\n"
    "a1 east Loc3 50 50\n"
    "a2 east Loc1 101 101\n"
    "a2 east Loc2 9 9\n"
    "a2 east Loc3 50 50\n"
    "b1 west Loc1 105 103\n"
    "b1 west Loc2 7 7\n"
    "b1 west Loc3 50 50\n"
    "b2 west Loc1 103 105\n"
    "b2 west Loc3 50 50\n"
    "b3 west Loc1 105 105\n"
    "b3 west Loc2 11 7\n";

// Four populations full of gaps. northbasin_reach (typed at Mic1,
// microsatellite_02 and Mono only) and W (Mic4 and Mic5 only) share no marker;
// nobody in eastern is typed at microsatellite_02; Mono shows the allele 120
// only; sb_first_marker_only is typed at Mic1 alone, which W does not have.
// Names of individuals, populations and markers run past 8 characters.
const char* const kGaps =
    "% four populations with gaps\n"
    "nb_individual_01 northbasin_reach Mic1 101 103\n"
    "nb_individual_01 northbasin_reach microsatellite_02 7 9\n"
    "nb_individual_01 northbasin_reach Mono 120 120\n"
    "nb_individual_02 northbasin_reach Mic1 101 101\n"
    "nb_individual_02 northbasin_reach Mono 120 120\n"
    "nb_individual_03 northbasin_reach Mic1 103 105\n"
    "nb_individual_03 northbasin_reach microsatellite_02 9 9\n"
    "nb_individual_03 northbasin_reach Mono 120 120\n"
    "sb1 southbasin Mic1 105 105\n"
    "sb1 southbasin microsatellite_02 7 11\n"
    "sb1 southbasin Mono 120 120\n"
    "sb1 southbasin Mic4 30 32\n"
    "sb1 southbasin Mic5 60 60\n"
    "sb2 southbasin Mic1 101 105\n"
    "sb2 southbasin microsatellite_02 11 11\n"
    "sb2 southbasin Mic4 32 32\n"
    "sb2 southbasin Mic5 60 62\n"
    "sb_first_marker_only southbasin Mic1 103 103\n"
    "e1 eastern Mic1 101 107\n"
    "e1 eastern Mono 120 120\n"
    "e1 eastern Mic4 30 34\n"
    "e1 eastern Mic5 62 64\n"
    "e2 eastern Mic1 107 107\n"
    "e2 eastern Mic4 34 34\n"
    "e3 eastern Mono 120 120\n"
    "e3 eastern Mic5 60 64\n"
    "w1 W Mic4 30 30\n"
    "w1 W Mic5 66 60\n"
    "w2 W Mic4 32 34\n";

// Five populations of eight at seven markers of two to eight alleles, about
// one genotype in eight missing, each population leaning to alleles of its
// own: more tests than threads, in uneven sizes.
std::string fivePopulations() {
  const char* const populations[] = {"Alpha_river", "Beta", "Gamma_lake_outlet", "Delta", "Epsilon_creek"};
  const int alleles[] = {2, 3, 4, 5, 6, 8, 3};
  std::uint32_t state = 20240611u;
  const auto next = [&state](int bound) {
    state = state * 1103515245u + 12345u;
    return static_cast<int>((state >> 16) % static_cast<std::uint32_t>(bound));
  };
  std::string text = "% five populations, generated\n";
  for (int p = 0; p < 5; ++p) {
    for (int i = 0; i < 8; ++i) {
      const std::string individual = "ind" + std::to_string(i) + "_" + populations[p];
      for (int m = 0; m < 7; ++m) {
        if (next(8) == 0) continue;
        const int k = alleles[m];
        const auto allele = [&] { return 100 + 2 * (next(3) == 0 ? next(k) : (p + m) % k); };
        const int first = allele();
        const int second = allele();
        text += individual + " " + populations[p] + " Locus_" + std::to_string(m + 1) + " " + std::to_string(first) +
                " " + std::to_string(second) + "\n";
      }
    }
  }
  return text;
}

// The text of a synthetic data set, or of a file in the shared data folder
// (nullopt when that folder is absent).
std::optional<std::string> dataText(const std::string& dataSet) {
  if (dataSet == "tiny") return std::string(kTiny);
  if (dataSet == "gaps") return std::string(kGaps);
  if (dataSet == "five") return fivePopulations();
  const fs::path shared = testing::sharedDataDir();
  if (shared.empty() || !fs::is_regular_file(shared / dataSet)) return std::nullopt;
  return testing::readFile(shared / dataSet);
}

// ---------------------------------------------------------------------------
// Comparing two runs

std::string lineAt(const std::string& text, std::size_t pos) {
  const std::size_t start = text.rfind('\n', pos == 0 ? 0 : pos - 1);
  const std::size_t from = start == std::string::npos ? 0 : start + 1;
  const std::size_t end = text.find('\n', pos);
  return text.substr(from, end == std::string::npos ? std::string::npos : end - from);
}

// Equal texts, or the first line where they part.
::testing::AssertionResult sameText(const char* what, const std::string& actual, const std::string& expected) {
  if (actual == expected) return ::testing::AssertionSuccess();
  std::size_t pos = 0;
  while (pos < actual.size() && pos < expected.size() && actual[pos] == expected[pos]) ++pos;
  const auto line = 1 + std::count(expected.begin(), expected.begin() + static_cast<std::ptrdiff_t>(pos), '\n');
  return ::testing::AssertionFailure() << what << " differs from the plainly written engine's at line " << line
                                       << " (byte " << pos << "; lengths " << actual.size() << " and "
                                       << expected.size() << ")\n  engine:    [" << lineAt(actual, pos)
                                       << "]\n  expected:  [" << lineAt(expected, pos) << "]";
}

struct RunOutcome {
  std::string report;
  std::string console;
  UniformRandom rng;
  PowerMatrix power;
};

// One whole run in process, loading exactly as loadRun does, with report and
// console captured (in one stream when the report goes to the console).
RunOutcome runInProcess(const std::string& data, RunParameters params, bool reportOnConsole,
                        const AnalysisEngine& engine) {
  Captured captured(reportOnConsole);
  std::FILE* input = std::tmpfile();
  std::fputs(data.c_str(), input);
  std::rewind(input);
  params.inputFile = input;  // the loader closes it
  const OutputChannels out = captured.channels();
  params.outputFile = out.report;
  RunRecords run;
  loadRun(params, out, run);
  writeRunReport(params, out, run, engine);
  return RunOutcome{captured.report(), captured.console(), run.rng, run.power};
}

void expectSameOutcome(const RunOutcome& engine, const RunOutcome& oracle) {
  EXPECT_TRUE(sameText("report", engine.report, oracle.report));
  EXPECT_TRUE(sameText("console", engine.console, oracle.console));
  EXPECT_EQ(engine.rng.seed, oracle.rng.seed);
  EXPECT_EQ(engine.rng.iy, oracle.rng.iy);
  EXPECT_TRUE(engine.rng.iv == oracle.rng.iv) << "the generator's shuffle table differs";
  ASSERT_EQ(engine.power.nPopulations, oracle.power.nPopulations);
  ASSERT_EQ(engine.power.generationClasses, oracle.power.generationClasses);
  ASSERT_EQ(engine.power.values.size(), oracle.power.values.size());
  const std::size_t classes = static_cast<std::size_t>(std::max(oracle.power.generationClasses, 1));
  const std::size_t populations = static_cast<std::size_t>(std::max(oracle.power.nPopulations, 1));
  for (std::size_t v = 0; v < oracle.power.values.size(); ++v) {
    // Bit for bit: a -0.0 or a different NaN would print alike but is not the same value.
    EXPECT_TRUE(std::memcmp(&engine.power.values[v], &oracle.power.values[v], sizeof(double)) == 0)
        << "power[" << v / classes / populations << "][" << v / classes % populations << "][" << v % classes
        << "]: " << engine.power.values[v] << " against " << oracle.power.values[v];
    EXPECT_TRUE(std::memcmp(&engine.power.critical[v], &oracle.power.critical[v], sizeof(double)) == 0)
        << "critical[" << v / classes / populations << "][" << v / classes % populations << "][" << v % classes
        << "]: " << engine.power.critical[v] << " against " << oracle.power.critical[v];
  }
}

std::int32_t divisorOf(double alpha) { return static_cast<std::int32_t>(1.0 / alpha); }

// ---------------------------------------------------------------------------
// Whole runs in process

struct EquivalenceRow {
  const char* dataSet;  // "tiny", "gaps", "five", or a file of the shared data folder
  std::int32_t generations;
  std::int32_t replications;
  double alpha;
  std::vector<std::int32_t> threads = {1, 2, 4};
  bool reportOnConsole = false;
  RandomStreams streams = RandomStreams::kExact;
};

// The engine with its work cut otherwise: replicates per task (independent
// pair tests) and individual tests per group. No cut may change a number.
struct WorkSplit {
  std::int32_t replicatesPerTask;
  std::int32_t testsPerGroup;
};

AnalysisEngine splitEngine(const WorkSplit& split) {
  const AnalysisEngine plain;
  AnalysisEngine engine;
  engine.pairwise = [plain, split](const RunAnswers& answers, const EngineTuning& tuning, const ReportSink& report,
                                   const GenotypeData& data, const PopulationCounts& counts, PowerMatrix& power,
                                   UniformRandom& rng) {
    EngineTuning cut = tuning;
    cut.replicatesPerTask = split.replicatesPerTask;
    cut.testsPerGroup = split.testsPerGroup;
    return plain.pairwise(answers, cut, report, data, counts, power, rng);
  };
  engine.individual = [plain, split](const RunAnswers& answers, const EngineTuning& tuning, const ReportSink& report,
                                     const GenotypeData& data, const PopulationCounts& counts, UniformRandom& rng,
                                     IndividualResults* rows) {
    EngineTuning cut = tuning;
    cut.replicatesPerTask = split.replicatesPerTask;
    cut.testsPerGroup = split.testsPerGroup;
    return plain.individual(answers, cut, report, data, counts, rng, rows);
  };
  return engine;
}

std::string rowName(const EquivalenceRow& row) {
  std::string name = row.dataSet;
  name = name.substr(0, name.find('.'));
  char alpha[32];
  std::snprintf(alpha, sizeof alpha, "%g", row.alpha);
  std::string alphaText = alpha;
  for (char& c : alphaText) {
    if (c == '.') c = 'p';
  }
  name += "_G" + std::to_string(row.generations) + "_R" + std::to_string(row.replications) + "_alpha" + alphaText +
          "_threads";
  for (std::size_t t = 0; t < row.threads.size(); ++t) name += (t ? "_" : "") + std::to_string(row.threads[t]);
  if (row.reportOnConsole) name += "_reportOnConsole";
  if (row.streams == RandomStreams::kIndependent) name += "_independent";
  return name;
}

void PrintTo(const EquivalenceRow& row, std::ostream* out) { *out << rowName(row); }

class EngineEquivalence : public ::testing::TestWithParam<EquivalenceRow> {};

TEST_P(EngineEquivalence, ReportConsoleGeneratorAndPowersMatchThePlainEngineForEveryThreadCount) {
  const EquivalenceRow& row = GetParam();
  const std::optional<std::string> data = dataText(row.dataSet);
  if (!data) GTEST_SKIP() << row.dataSet << " is absent from the shared data folder";

  RunParameters params;
  params.comment = "engine equivalence " + rowName(row);
  params.answers.generationClasses = row.generations;
  params.answers.replications = row.replications;
  params.answers.level = row.alpha;
  params.answers.levelDivisor = divisorOf(row.alpha);
  params.answers.streams = row.streams;
  ASSERT_LE(params.answers.levelDivisor, params.answers.replications);

  params.tuning.threads = 1;
  const RunOutcome oracle = runInProcess(*data, params, row.reportOnConsole, oracle::straightforwardEngine());
  ASSERT_NE(oracle.report.find(" end of output for ostrel "), std::string::npos) << "the run did not complete";

  for (const std::int32_t threads : row.threads) {
    SCOPED_TRACE(::testing::Message() << threads << " thread(s)");
    params.tuning.threads = threads;
    expectSameOutcome(runInProcess(*data, params, row.reportOnConsole, AnalysisEngine{}), oracle);
  }
  // Above, the draws ran with the fastest kernel this processor has; every
  // other gives the same numbers.
  for (const DrawKernel kernel : drawKernelsOfThisProcessor()) {
    if (kernel == fastestDrawKernel()) continue;
    SCOPED_TRACE(::testing::Message() << row.threads.back() << " thread(s), draw kernel " << static_cast<int>(kernel));
    params.tuning.threads = row.threads.back();
    params.tuning.drawKernel = kernel;
    expectSameOutcome(runInProcess(*data, params, row.reportOnConsole, AnalysisEngine{}), oracle);
  }
  params.tuning.drawKernel = fastestDrawKernel();
  if (row.streams == RandomStreams::kExact) {
    // One thread walks the stream once through the classes whose tables of a
    // sample against every source fit their budget, twice through the others:
    // above, every class once; here every class twice, then the first class
    // once and the mixture classes twice.
    // On several threads the walking thread runs a phase's last groups itself,
    // as many as the pool's backlog allows, which depends on timing: here it
    // runs every group it can, or none.
    const analysis_test::Fixture fixture = analysis_test::loadFixture(*data, row.generations, row.replications);
    const TableLayout layout = planTables(fixture.data, 1, kDefaultTableMemoryBudget);
    for (const std::int64_t budget : {std::int64_t{0}, sampleTablesBytes(fixture.data, layout, false)}) {
      params.tuning.walk.sampleTables = budget;
      for (const WalkerRuns runs : {WalkerRuns::kEveryGroup, WalkerRuns::kNoGroup}) {
        for (const std::int32_t threads : {1, 2}) {
          if (threads == 1 && runs == WalkerRuns::kNoGroup) continue;  // one thread ignores it
          SCOPED_TRACE(::testing::Message() << threads << " thread(s), tables of a sample against every source within "
                                            << budget << " bytes, the walking thread runs "
                                            << (runs == WalkerRuns::kEveryGroup ? "every" : "no") << " group");
          params.tuning.threads = threads;
          params.tuning.walk.walkerRuns = runs;
          expectSameOutcome(runInProcess(*data, params, row.reportOnConsole, AnalysisEngine{}), oracle);
        }
      }
    }
    params.tuning.walk.sampleTables = kDefaultSampleTablesBudget;
    // On several threads the walking thread hands the pair tests their words
    // while those waiting fit a budget; when they do not, it runs the group
    // itself, or, running none, hands over its states. Here without a budget
    // (states only), with one of about two groups (every way, mixed), and the
    // default.
    const std::int64_t groupBytes = std::int64_t{3} * row.replications * fixture.data.nMarkers * row.generations *
                                    static_cast<std::int64_t>(sizeof(std::int32_t));
    for (const std::int64_t budget : {std::int64_t{0}, 2 * groupBytes, kDefaultHandedWordsBudget}) {
      params.tuning.walk.handedWords = budget;
      for (const WalkerRuns runs : {WalkerRuns::kTheRest, WalkerRuns::kNoGroup}) {
        for (const std::int32_t threads : {2, 3}) {
          SCOPED_TRACE(::testing::Message() << threads << " threads, pair words handed over within " << budget
                                            << " bytes, the walking thread runs "
                                            << (runs == WalkerRuns::kTheRest ? "the rest" : "no group"));
          params.tuning.threads = threads;
          params.tuning.walk.walkerRuns = runs;
          expectSameOutcome(runInProcess(*data, params, row.reportOnConsole, AnalysisEngine{}), oracle);
        }
      }
    }
    params.tuning.walk.handedWords = kDefaultHandedWordsBudget;
    params.tuning.walk.walkerRuns = WalkerRuns::kTheRest;
    params.tuning.threads = 1;
    // Walked once with every marker drawn the long way (no tables at all).
    SCOPED_TRACE("1 thread, no draw tables");
    params.tuning.walk.sampleTables = kDefaultSampleTablesBudget;
    params.tuning.tableMemoryBudget = 0;
    expectSameOutcome(runInProcess(*data, params, row.reportOnConsole, AnalysisEngine{}), oracle);
    return;
  }
  // Independent streams: the numbers of a replicate do not depend on which
  // worker computes it, so any cut of the work gives the same report.
  for (const WorkSplit split : {WorkSplit{7, 1}, WorkSplit{33, 5}, WorkSplit{row.replications, 2}}) {
    for (const std::int32_t threads : {1, 3}) {
      SCOPED_TRACE(::testing::Message() << threads << " thread(s), " << split.replicatesPerTask
                                        << " replicates per task, " << split.testsPerGroup << " tests per group");
      params.tuning.threads = threads;
      expectSameOutcome(runInProcess(*data, params, row.reportOnConsole, splitEngine(split)), oracle);
    }
  }
}

// The -O0 sanitizer build draws five to ten times more slowly: there the
// heaviest rows test fewer generation classes, with the same replications.
#ifdef OSTREL_SANITIZED
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

std::vector<EquivalenceRow> syntheticRows() {
  std::vector<EquivalenceRow> rows;
  // The full cross product on the tiniest data set only.
  for (std::int32_t generations = 1; generations <= 5; ++generations) {
    for (const std::int32_t replications : {100, 10000}) {
      for (const double alpha : {0.01, 0.3}) rows.push_back({"tiny", generations, replications, alpha});
    }
  }
  for (std::int32_t generations = 1; generations <= 5; ++generations) {
    for (const double alpha : {0.01, 0.3}) rows.push_back({"gaps", generations, 100, alpha});
  }
  rows.push_back({"gaps", kSanitized ? 1 : 3, 10000, 0.3});
  for (const std::int32_t generations : {1, 3, 5}) rows.push_back({"five", generations, 100, 0.01});
  rows.push_back({"five", 2, 100, 0.3});
  // The report on the console: progress messages vanish and everything shares one stream.
  rows.push_back({"tiny", 3, 100, 0.3, {1, 2, 4}, true});
  rows.push_back({"gaps", 4, 100, 0.01, {1, 2, 4}, true});
  // Independent streams, against the plainly written engine drawing from the same streams.
  const std::vector<std::int32_t> manyThreads = {1, 2, 3, 8};
  for (const std::int32_t generations : {1, 3, 5}) {
    rows.push_back({"tiny", generations, 1000, 0.01, manyThreads, false, RandomStreams::kIndependent});
  }
  rows.push_back({"gaps", 3, 100, 0.3, manyThreads, false, RandomStreams::kIndependent});
  rows.push_back({"five", 2, 300, 0.05, manyThreads, false, RandomStreams::kIndependent});
  rows.push_back({"gaps", 2, 100, 0.05, manyThreads, true, RandomStreams::kIndependent});
  return rows;
}

std::string testName(const ::testing::TestParamInfo<EquivalenceRow>& info) { return rowName(info.param); }

INSTANTIATE_TEST_SUITE_P(Synthetic, EngineEquivalence, ::testing::ValuesIn(syntheticRows()), testName);

INSTANTIATE_TEST_SUITE_P(SharedData, EngineEquivalence,
                         ::testing::Values(EquivalenceRow{"nancycats.txt", 1, 100, 0.05, {2}},
                                           EquivalenceRow{"nancycats.txt", kSanitized ? 1 : 2, 100, 0.01, {4}},
                                           EquivalenceRow{"hybridtoy.txt", 2, 100, 0.3, {1}},
                                           EquivalenceRow{"hybridtoy.txt", kSanitized ? 3 : 5, 100, 0.05, {2, 4}}),
                         testName);

// ---------------------------------------------------------------------------
// A draw that finds no genotype

// Lowers one allele count of one population at one marker when the chosen
// phase begins, after the counts were made: allele counts that do not fit the
// number of typed individuals, which no data file can produce.
struct Tampering {
  const char* name;
  const char* dataSet;
  bool inPairPhase;  // else just before the individual tests
  const char* population;
  const char* marker;
  const char* allele;
  std::int32_t generations;
  // Where the plainly written engine stops: the last progress line before the
  // failure messages, and a line the report has written by then.
  const char* lastProgress;
  const char* reportLine;
  // The program's engine under a table budget: 0 draws every marker the long way.
  std::int64_t tableMemoryBudget = kDefaultTableMemoryBudget;
  // Raises the population's typed count at the marker by this much and the
  // allele's count by twice as much, less one: a deficit of about 1/(4 shift)
  // in every distribution the population enters, small enough that many draws
  // pass before one fails. 0 lowers the count by one.
  std::int32_t typedShift = 0;
  RandomStreams streams = RandomStreams::kExact;
};

void PrintTo(const Tampering& row, std::ostream* out) { *out << row.name; }

void lowerTheCount(const Tampering& row, const GenotypeData& data, PopulationCounts& counts) {
  const std::int32_t p = find(data.populationNames, row.population) - 1;
  const std::int32_t m = find(data.markerNames, row.marker) - 1;
  const std::int32_t a = find(data.alleleNames[static_cast<std::size_t>(m)], row.allele) - 1;
  ASSERT_TRUE(p >= 0 && m >= 0 && a >= 0) << "the tampered allele is not in the data";
  std::int32_t& count = counts.absFreq[static_cast<std::size_t>(p) * static_cast<std::size_t>(counts.nMarkerAlleles) +
                                       static_cast<std::size_t>(counts.alleleOffset[static_cast<std::size_t>(m)] + a)];
  ASSERT_GE(count, 1);
  if (row.typedShift == 0) {
    --count;
    return;
  }
  count += 2 * row.typedShift - 1;
  counts.indcount[static_cast<std::size_t>(p) * static_cast<std::size_t>(counts.nMarkers) +
                  static_cast<std::size_t>(m)] += row.typedShift;
}

// The engine's phases, with the count lowered where the row says and the
// row's table budget in force.
AnalysisEngine tampered(const Tampering& row, RunRecords& run, const AnalysisEngine& engine) {
  AnalysisEngine wrapped;
  wrapped.pairwise = [&row, &run, engine](const RunAnswers& answers, const EngineTuning& tuning,
                                          const ReportSink& report, const GenotypeData& data,
                                          const PopulationCounts& counts, PowerMatrix& power, UniformRandom& rng) {
    if (row.inPairPhase) lowerTheCount(row, run.data, run.counts);
    EngineTuning budgeted = tuning;
    budgeted.tableMemoryBudget = row.tableMemoryBudget;
    return engine.pairwise(answers, budgeted, report, data, counts, power, rng);
  };
  wrapped.individual = [&row, &run, engine](const RunAnswers& answers, const EngineTuning& tuning,
                                            const ReportSink& report, const GenotypeData& data,
                                            const PopulationCounts& counts, UniformRandom& rng,
                                            IndividualResults* rows) {
    if (!row.inPairPhase) lowerTheCount(row, run.data, run.counts);
    EngineTuning budgeted = tuning;
    budgeted.tableMemoryBudget = row.tableMemoryBudget;
    return engine.individual(answers, budgeted, report, data, counts, rng, rows);
  };
  return wrapped;
}

struct FailedRun {
  std::string console;
  std::string report;
  bool failed = false;
};

// The whole run until the draw fails, in process, and the failure messages as
// the run driver prints them before the final prompt.
FailedRun failedRun(const Tampering& row, const AnalysisEngine& engine, std::int32_t threads,
                    DrawKernel drawKernel = fastestDrawKernel(), WalkerRuns walkerRuns = WalkerRuns::kTheRest,
                    std::int64_t handedWordsBudget = kDefaultHandedWordsBudget) {
  Captured captured(false);
  std::FILE* input = std::tmpfile();
  const std::optional<std::string> data = dataText(row.dataSet);
  std::fputs(data->c_str(), input);
  std::rewind(input);
  RunParameters params;
  params.inputFile = input;  // the loader closes it
  const OutputChannels out = captured.channels();
  params.outputFile = out.report;
  params.comment = row.name;
  params.answers.generationClasses = row.generations;
  params.tuning.threads = threads;
  params.answers.streams = row.streams;
  params.tuning.drawKernel = drawKernel;
  params.tuning.walk.walkerRuns = walkerRuns;
  params.tuning.walk.handedWords = handedWordsBudget;
  RunRecords run;
  loadRun(params, out, run);
  const PhaseEnd end = writeRunReport(params, out, run, tampered(row, run, engine));
  if (end) writeDrawFailureMessages(out.console, *end);
  return FailedRun{captured.console(), captured.report(), end.has_value()};
}

// The run of failedRun cut into `shards` shard runs, each under the same
// tampering, and then merged from their results in process: the merge must stop
// where the whole run stops, with its console and report.
FailedRun shardedThenMerged(const Tampering& row, std::int32_t shards) {
  const auto startRun = [&row](RunParameters& params, std::FILE* report) {
    std::FILE* input = std::tmpfile();
    std::fputs(dataText(row.dataSet)->c_str(), input);
    std::rewind(input);
    params.inputFile = input;  // the loader closes it
    params.outputFile = report;
    params.comment = row.name;
    params.answers.generationClasses = row.generations;
    params.tuning.threads = 2;
    params.answers.streams = row.streams;
  };
  std::vector<ShardTestResult> results;
  std::size_t tests = 0;
  for (std::int32_t k = 1; k <= shards; ++k) {
    Captured discarded(false);
    const OutputChannels out = discarded.channels();
    RunParameters params;
    startRun(params, out.report);
    RunRecords run;
    loadRun(params, out, run);
    countAlleles(run.data, run.counts);
    const TestSchedule schedule = scheduleTests(params.answers, run.data, run.counts);
    std::vector<std::uint64_t> costs;
    for (const ScheduledTest& test : schedule.tests) costs.push_back(test.draws);
    const ShardPlan plan = planShards(costs, shards);
    tests = schedule.tests.size();
    ShardWork work;
    for (const std::int32_t shard : plan.shardOfTest) work.computes.push_back(shard == k ? 1 : 0);
    writeRunReport(params, out, run, tampered(row, run, collectingEngine(AnalysisEngine{}, work)));
    results.insert(results.end(), work.computed.begin(), work.computed.end());
  }
  ShardWork merge;
  merge.partResults = results;
  merge.given.assign(tests, nullptr);
  for (const ShardTestResult& result : merge.partResults) merge.given[static_cast<std::size_t>(result.index)] = &result;
  Captured captured(false);
  const OutputChannels out = captured.channels();
  RunParameters params;
  startRun(params, out.report);
  RunRecords run;
  loadRun(params, out, run);
  const PhaseEnd end = writeRunReport(params, out, run, tampered(row, run, replayEngine(merge)));
  if (end) writeDrawFailureMessages(out.console, *end);
  return FailedRun{captured.console(), captured.report(), end.has_value()};
}

class EngineEquivalenceFailedDraw : public ::testing::TestWithParam<Tampering> {};

TEST_P(EngineEquivalenceFailedDraw, StopsAtTheSamePlaceWithTheSameConsoleAndReport) {
  const Tampering& row = GetParam();
  const FailedRun oracle = failedRun(row, oracle::straightforwardEngine(), 1);
  ASSERT_TRUE(oracle.failed) << "the tampered run did not fail";

  // The plainly written engine stops where this row means it to, mid-phase.
  const std::size_t failure = oracle.console.find("\n\n NO GENOTYPE FOUND!!! randomNum = ");
  ASSERT_NE(failure, std::string::npos) << oracle.console;
  const std::size_t lastProgress = oracle.console.rfind("\n ... ", failure);
  ASSERT_NE(lastProgress, std::string::npos);
  EXPECT_EQ(oracle.console.substr(lastProgress + 1, oracle.console.find('\n', lastProgress + 1) - lastProgress - 1),
            row.lastProgress);
  EXPECT_NE(oracle.report.find(row.reportLine), std::string::npos) << oracle.report;
  EXPECT_EQ(oracle.report.find(" end of output for ostrel "), std::string::npos);

  for (const std::int32_t threads : {1, 2, 4}) {
    for (const DrawKernel kernel : drawKernelsOfThisProcessor()) {
      SCOPED_TRACE(::testing::Message() << threads << " thread(s), draw kernel " << static_cast<int>(kernel));
      const FailedRun engine = failedRun(row, AnalysisEngine{}, threads, kernel);
      EXPECT_TRUE(engine.failed);
      EXPECT_TRUE(sameText("console", engine.console, oracle.console));
      EXPECT_TRUE(sameText("report", engine.report, oracle.report));
    }
  }
  if (row.streams != RandomStreams::kIndependent) {
    // The thread walking the exact stream runs every group itself, its failed
    // test leaving the groups after it undone; or none, the pool meeting the
    // failure, in tests handed their words or their states.
    for (const WalkerRuns runs : {WalkerRuns::kEveryGroup, WalkerRuns::kNoGroup}) {
      for (const std::int64_t budget : {kDefaultHandedWordsBudget, std::int64_t{0}}) {
        SCOPED_TRACE(::testing::Message() << "2 threads, the walking thread runs "
                                          << (runs == WalkerRuns::kEveryGroup ? "every group" : "no group")
                                          << ", words handed over within " << budget << " bytes");
        const FailedRun engine = failedRun(row, AnalysisEngine{}, 2, fastestDrawKernel(), runs, budget);
        EXPECT_TRUE(engine.failed);
        EXPECT_TRUE(sameText("console", engine.console, oracle.console));
        EXPECT_TRUE(sameText("report", engine.report, oracle.report));
      }
    }
    return;
  }
  // Shards keep the failed draw; their merge ends the run at the same test.
  for (const std::int32_t shards : {2, 5}) {
    SCOPED_TRACE(::testing::Message() << shards << " shards, merged");
    const FailedRun merged = shardedThenMerged(row, shards);
    EXPECT_TRUE(merged.failed);
    EXPECT_TRUE(sameText("console", merged.console, oracle.console));
    EXPECT_TRUE(sameText("report", merged.report, oracle.report));
  }
}

// gaps: W at Mic4 holds 30 30 and 32 34. In the pair tests northbasin_reach
// and W share no marker, so the first draws from W come in southbasin against
// W; in the individual tests, in sb1 against W, after every row of
// northbasin_reach and sb1's rows against the populations before W.
// five: the first pair with Epsilon_creek is the sixteenth test of the pair
// phase; one in six of its draws from Epsilon_creek at Locus_6 fails, and the
// tests after it must leave no trace.
// Each row below reaches one way a draw can fail, and every one of them both
// from the tables and, with a table budget of 0, the long way:
// - the first population's draw (tiny, east at Loc2), the second's (gaps and
//   five above), and the third number at class 0, which draws from the first
//   population again (gaps, northbasin_reach at Mic1);
// - the mixture draw of a pair test at class 1 (tiny, east at Loc1), and of an
//   individual test (tiny, east at Loc3): small deficits, so that class 0
//   passes and the mixture fails first.
const char* const kPairsHeading = " First population \tSecond population\t    Markers\t";

std::vector<Tampering> tamperedRows() {
  std::vector<Tampering> rows = {
      {"GapsPairPhase", "gaps", true, "W", "Mic4", "30", 3, " ... populations   sout and      W, generation 0 ... ",
       "   northbas                    W                     0"},
      {"GapsIndividualPhase", "gaps", false, "W", "Mic4", "30", 2, " ... individual        sb1 ... ",
       "       sb1   southbas    eastern      0"},
      {"FivePairPhase", "five", true, "Epsilon_creek", "Locus_6", "102", 5,
       " ... populations   Alph and   Epsi, generation 0 ... ", "     Alpha_ri                Delta"},
      {"TinyPairFirstDraw", "tiny", true, "east", "Loc2", "7", 2,
       " ... populations   east and   west, generation 0 ... ", kPairsHeading},
      {"GapsPairThirdDrawClass0", "gaps", true, "northbasin_reach", "Mic1", "101", 2,
       " ... populations   nort and   sout, generation 0 ... ", kPairsHeading},
      {"TinyPairMixtureDraw", "tiny", true, "east", "Loc1", "101", 3,
       " ... populations   east and   west, generation 1 ... ", kPairsHeading, kDefaultTableMemoryBudget, 200},
      // Every class-0 row is written; the failure comes at class 1.
      {"TinyIndividualMixtureDraw", "tiny", false, "east", "Loc3", "50", 3, " ... individual         a1 ... ",
       "        b3       west       east      0", kDefaultTableMemoryBudget, 1000},
  };
  const std::size_t withTables = rows.size();
  for (std::size_t r = 0; r < withTables; ++r) {
    Tampering longWay = rows[r];
    static std::vector<std::string> names;  // the rows keep pointers to their names
    names.reserve(2 * withTables);
    names.push_back(std::string(rows[r].name) + "NoTables");
    longWay.name = names.back().c_str();
    longWay.tableMemoryBudget = 0;
    rows.push_back(longWay);
  }
  // Independent streams stop at the same first failed test in schedule order:
  // rows whose deficit makes the first test drawing from the tampered
  // population fail whatever the numbers, from the tables and the long way.
  const std::size_t exactRows = rows.size();
  for (std::size_t r = 0; r < exactRows; ++r) {
    if (rows[r].typedShift != 0) continue;
    Tampering independent = rows[r];
    static std::vector<std::string> names;
    names.reserve(exactRows);
    names.push_back(std::string(rows[r].name) + "Independent");
    independent.name = names.back().c_str();
    independent.streams = RandomStreams::kIndependent;
    rows.push_back(independent);
  }
  return rows;
}

INSTANTIATE_TEST_SUITE_P(Tampered, EngineEquivalenceFailedDraw, ::testing::ValuesIn(tamperedRows()),
                         [](const ::testing::TestParamInfo<Tampering>& test) { return std::string(test.param.name); });

// ---------------------------------------------------------------------------
// Which probability guards an individual test's term

// An individual test adds a term only where the sample's probability is
// positive, a pair test only where the divisor's is. On counts a data file can
// give every probability is positive (each allele has a prior weight), so the
// guards part only where the first mixture class rounds to 0: (hybrid - pure)
// + pure, with the hybrid below half a unit in the last place of the pure
// probability. Here east carries allele 101 at Loc1 far beyond its two typed
// members, and west (grown to 2^29 members, all with 105) almost never: east's
// draws under the null are 101/101, whose mixture with west is 0, so every
// null sum of east's class-1 tests takes an infinite term, where a divisor
// guard would skip it. Every marker is drawn the long way (no tables), by the
// one enumeration kernel.
void growToTheEdge(const GenotypeData& data, PopulationCounts& counts) {
  const auto at = [&](const char* population, const char* allele) -> std::int32_t& {
    const std::int32_t p = find(data.populationNames, population) - 1;
    const std::int32_t m = find(data.markerNames, "Loc1") - 1;
    const std::int32_t a = find(data.alleleNames[static_cast<std::size_t>(m)], allele) - 1;
    return counts.absFreq[static_cast<std::size_t>(p) * static_cast<std::size_t>(counts.nMarkerAlleles) +
                          static_cast<std::size_t>(counts.alleleOffset[static_cast<std::size_t>(m)] + a)];
  };
  at("east", "101") += std::int32_t{1} << 30;
  at("west", "105") += std::int32_t{1} << 30;
  const std::int32_t west = find(data.populationNames, "west") - 1;
  const std::int32_t loc1 = find(data.markerNames, "Loc1") - 1;
  counts.indcount[static_cast<std::size_t>(west) * static_cast<std::size_t>(counts.nMarkers) +
                  static_cast<std::size_t>(loc1)] += std::int32_t{1} << 29;
}

// The tiny set's run at two classes with the counts grown before the
// individual tests, every marker drawn the long way: its report.
std::string reportAtTheEdge(const AnalysisEngine& engine, std::int32_t threads) {
  Captured captured(false);
  std::FILE* input = std::tmpfile();
  std::fputs(kTiny, input);
  std::rewind(input);
  RunParameters params;
  params.inputFile = input;  // the loader closes it
  const OutputChannels out = captured.channels();
  params.outputFile = out.report;
  params.answers.generationClasses = 2;
  params.tuning.threads = threads;
  params.tuning.tableMemoryBudget = 0;
  RunRecords run;
  loadRun(params, out, run);
  AnalysisEngine grown = engine;
  grown.individual = [&run, engine](const RunAnswers& answers, const EngineTuning& tuning, const ReportSink& report,
                                    const GenotypeData& data, const PopulationCounts& counts, UniformRandom& rng,
                                    IndividualResults* rows) {
    growToTheEdge(run.data, run.counts);
    return engine.individual(answers, tuning, report, data, counts, rng, rows);
  };
  EXPECT_FALSE(writeRunReport(params, out, run, grown).has_value());
  return captured.report();
}

TEST(EngineEquivalenceGuard, AnIndividualTestCountsTheTermsWhereTheSamplesProbabilityIsPositive) {
  // The fixture reaches the case: east's 101/101 is likely, its mixture with west 0.
  const auto f = analysis_test::loadFixture(kTiny, 2);
  PopulationCounts counts = f.counts;
  growToTheEdge(f.data, counts);
  const std::int32_t east = find(f.data.populationNames, "east") - 1;
  const std::int32_t west = find(f.data.populationNames, "west") - 1;
  const MarkerPair pair = markerPair(f.data, counts, east, west, find(f.data.markerNames, "Loc1") - 1);
  const Genotype homozygote{0, 0};  // 101 is Loc1's first allele
  const double pure = pureFirst(pair, homozygote);
  ASSERT_GT(pure, 1.0);
  ASSERT_EQ(mixtureOf(pair, homozygote, pure, mixWeight(1)), 0.0);

  const std::string oracle = reportAtTheEdge(oracle::straightforwardEngine(), 1);
  // a1's class-1 row against west: every null sum is infinite, so none lies at or below the
  // observed ratio (Alpha 0), where skipping the term would leave them all below it (Alpha 1).
  EXPECT_NE(oracle.find("        a1       east       west      1    18.6915     0.0000"), std::string::npos) << oracle;
  for (const std::int32_t threads : {1, 2}) {
    SCOPED_TRACE(::testing::Message() << threads << " thread(s)");
    EXPECT_TRUE(sameText("report", reportAtTheEdge(AnalysisEngine{}, threads), oracle));
  }
}

// ---------------------------------------------------------------------------
// The built programs

// Sets an environment variable for the scope, and puts the old value back.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnvironment() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

struct ProgramOutcome {
  testing::ProgramRun run;
  std::string report;
};

ProgramOutcome runBuilt(const std::string& executable, const char* threads) {
  ScopedEnvironment setting("OSTREL_THREADS", threads);
  testing::TempDir work;
  testing::writeFile(work.path() / "gaps.txt", kGaps);
  ProgramOutcome outcome;
  outcome.run = testing::runProgram(executable, work.path(),
                                    "gaps.txt\nreport.txt\ny\nthreads against the plain engine\n2\n1000\n0.01\nquit\n");
  outcome.report = testing::readFile(work.path() / "report.txt");
  return outcome;
}

TEST(EngineEquivalenceProgram, OstrelWithAnyThreadCountMatchesTheStraightforwardProgram) {
  const ProgramOutcome oracle = runBuilt(OSTREL_STRAIGHTFORWARD_EXECUTABLE, nullptr);
  ASSERT_EQ(oracle.run.exitStatus, 8) << oracle.run.console << oracle.run.errors;
  ASSERT_NE(oracle.run.console.find(testing::kCompleted), std::string::npos);
  ASSERT_NE(oracle.report.find(" end of output for ostrel "), std::string::npos);

  // Unset: every hardware thread.
  for (const char* threads : {"1", "2", "4", static_cast<const char*>(nullptr)}) {
    SCOPED_TRACE(std::string("OSTREL_THREADS=") + (threads ? threads : "(unset)"));
    const ProgramOutcome engine = runBuilt(testing::ostrelExecutable(), threads);
    EXPECT_EQ(engine.run.exitStatus, oracle.run.exitStatus);
    EXPECT_EQ(engine.run.errors, "");
    EXPECT_TRUE(sameText("standard output", engine.run.console, oracle.run.console));
    EXPECT_TRUE(sameText("report file", engine.report, oracle.report));
  }
}

}  // namespace
}  // namespace ostrel
