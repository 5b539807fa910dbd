// Whole runs of ostrel on the shared data sets, measured against two
// yardsticks: walking the random generator through as many numbers as the run
// draws, on one core, and the same run on the plainly written engine
// (ostrel-straightforward). Both programs run as child processes with the
// answers on standard input, exactly as a user would run them.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "analysis/draw_counts.h"
#include "data/population_counts.h"
#include "model/uniform_random.h"
#include "oracle/straightforward_engine.h"
#include "run/final_prompt.h"
#include "run/report_writer.h"
#include "run/run_driver.h"
#include "run/thread_count.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace ostrel;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

struct BenchCase {
  const char* id;                // for --only
  const char* dataset;           // file stem in the data folder
  std::int32_t generations;      // G, classes 0 ... G - 1
  std::int32_t replications;     // R
  bool defaultAnswers;           // empty answers for G, R and the level
  bool estimateStraightforward;  // a full run on the plain engine takes about an hour
};

constexpr BenchCase kCases[] = {
    {"nancycats", "nancycats", 1, 100, true, false},
    {"microbov", "microbov", 1, 100, true, false},
    {"microbov-g5-r1000", "microbov", 5, 1000, false, false},
    {"eHGDP", "eHGDP", 1, 100, true, true},
};

// ---------------------------------------------------------------- options

struct Options {
  fs::path dataDir = fs::path(OSTREL_BENCH_DATA_DIR).lexically_normal();
  std::vector<std::string> only;
  bool quick = false;
  bool straightforward = true;
  bool checkEstimate = false;
  std::uint64_t estimateBudget = 100'000'000;  // random numbers drawn by the timed sample
};

void printUsage(std::FILE* to) {
  std::fprintf(to,
               "usage: ostrel_wholerun_bench [options]\n"
               "  --only NAME[,NAME]   run only these cases: a data set (nancycats, microbov, eHGDP)\n"
               "                       or a case (microbov-g5-r1000); may be repeated\n"
               "  --quick              leave out eHGDP\n"
               "  --data DIR           folder of the data sets (default %s)\n"
               "  --no-straightforward run ostrel only, not ostrel-straightforward\n"
               "  --check-estimate     estimate the straightforward time for every case, beside the\n"
               "                       measured one (or in its place with --no-straightforward)\n"
               "  --estimate-budget N  random numbers the estimate's timed sample may draw (default 100000000)\n",
               fs::path(OSTREL_BENCH_DATA_DIR).lexically_normal().c_str());
}

bool sameName(const std::string& a, const char* b) {
  if (a.size() != std::strlen(b)) return false;
  for (std::size_t k = 0; k < a.size(); ++k) {
    if (std::tolower(static_cast<unsigned char>(a[k])) != std::tolower(static_cast<unsigned char>(b[k]))) return false;
  }
  return true;
}

bool selected(const Options& options, const BenchCase& c) {
  if (options.quick && std::strcmp(c.dataset, "eHGDP") == 0) return false;
  if (options.only.empty()) return true;
  for (const std::string& name : options.only) {
    if (sameName(name, c.id) || sameName(name, c.dataset)) return true;
  }
  return false;
}

std::optional<Options> parseOptions(int argc, char** argv) {
  Options options;
  for (int k = 1; k < argc; ++k) {
    const std::string arg = argv[k];
    const bool hasValue = k + 1 < argc;
    if (arg == "--only" && hasValue) {
      std::string list = argv[++k];
      for (std::size_t start = 0; start <= list.size();) {
        const std::size_t comma = std::min(list.find(',', start), list.size());
        if (comma > start) options.only.push_back(list.substr(start, comma - start));
        start = comma + 1;
      }
    } else if (arg == "--quick") {
      options.quick = true;
    } else if (arg == "--data" && hasValue) {
      options.dataDir = argv[++k];
    } else if (arg == "--no-straightforward") {
      options.straightforward = false;
    } else if (arg == "--check-estimate") {
      options.checkEstimate = true;
    } else if (arg == "--estimate-budget" && hasValue) {
      char* end = nullptr;
      options.estimateBudget = std::strtoull(argv[++k], &end, 10);
      if (*end != '\0' || options.estimateBudget == 0) return std::nullopt;
    } else if (arg == "--help" || arg == "-h") {
      printUsage(stdout);
      std::exit(0);
    } else {
      return std::nullopt;
    }
  }
  for (const std::string& name : options.only) {
    bool known = false;
    for (const BenchCase& c : kCases) known = known || sameName(name, c.id) || sameName(name, c.dataset);
    if (!known) {
      std::fprintf(stderr, "unknown case '%s'\n", name.c_str());
      return std::nullopt;
    }
  }
  return options;
}

// ------------------------------------------- work in a forked child process

// Loading a data set in this process would raise the resident size that every
// later child starts from (fork copies it and exec keeps its high-water mark in
// ru_maxrss), so anything that loads data runs in a forked copy and sends back
// a plain record.
template <typename Result, typename Work>
std::optional<Result> inForkedChild(Work work) {
  static_assert(std::is_trivially_copyable_v<Result>);
  int fds[2];
  if (pipe(fds) != 0) return std::nullopt;
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) return std::nullopt;
  if (child == 0) {
    close(fds[0]);
    Result result{};
    try {
      result = work();
    } catch (...) {
      _exit(1);
    }
    const char* bytes = reinterpret_cast<const char*>(&result);
    std::size_t written = 0;
    while (written < sizeof result) {
      const ssize_t n = write(fds[1], bytes + written, sizeof result - written);
      if (n <= 0) _exit(1);
      written += static_cast<std::size_t>(n);
    }
    _exit(0);
  }
  close(fds[1]);
  Result result{};
  char* bytes = reinterpret_cast<char*>(&result);
  std::size_t got = 0;
  while (got < sizeof result) {
    const ssize_t n = read(fds[0], bytes + got, sizeof result - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  close(fds[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (got != sizeof result || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return result;
}

// ------------------------------------------------------ draws of a run

struct DrawSplit {
  std::uint64_t total = 0;        // randomNumbersOfRun
  std::uint64_t pairs = 0;        // all pair tests
  std::uint64_t individuals = 0;  // all individual tests
};

DrawSplit countDraws(const RunAnswers& answers, const GenotypeData& data, const PopulationCounts& counts) {
  DrawSplit draws;
  for (std::int32_t i = 0; i < data.nPopulations; ++i) {
    for (std::int32_t j = 0; j < data.nPopulations; ++j) {
      if (j == i) continue;
      const std::int32_t shared = sharedMarkers(data, counts, i, j);
      for (std::int32_t k = 0; k < answers.generationClasses; ++k) draws.pairs += pairTestDraws(answers, shared);
    }
  }
  for (std::int32_t g = 0; g < data.nPopulations; ++g) {
    for (const std::int32_t i : counts.popMembers[static_cast<std::size_t>(g)]) {
      for (std::int32_t gg = 0; gg < data.nPopulations; ++gg) {
        if (gg == g) continue;
        const std::int32_t markers = individualTestMarkers(data, counts, i, gg);
        for (std::int32_t s = 0; s < answers.generationClasses; ++s) {
          draws.individuals += individualTestDraws(answers, s, markers);
        }
      }
    }
  }
  draws.total = randomNumbersOfRun(answers, data, counts);
  return draws;
}

// The populations of the pair-test sample: `size` of `total`, evenly spread
// from the first to near the last. Alleles are numbered in the order the file
// brings them, and a draw searches the genotypes in that order, so the first
// populations of a file tend to draw faster than the rest.
std::vector<std::int32_t> spreadPopulations(std::int32_t size, std::int32_t total) {
  std::vector<std::int32_t> chosen;
  for (std::int32_t q = 0; q < size; ++q) {
    chosen.push_back(static_cast<std::int32_t>(static_cast<std::int64_t>(q) * total / size));
  }
  return chosen;
}

// The run cut down to the chosen populations, renumbered 0, 1, ...: their
// allele counts and markers are those of the whole data set, so each pair test
// among them does exactly the work it does in the whole run.
RunRecords keepPopulations(const RunRecords& run, const std::vector<std::int32_t>& chosen, std::int32_t generations) {
  RunRecords part;
  part.data = run.data;
  const auto populations = static_cast<std::int32_t>(chosen.size());
  const auto markers = static_cast<std::ptrdiff_t>(run.counts.nMarkers);
  const auto alleles = static_cast<std::ptrdiff_t>(run.counts.nMarkerAlleles);
  part.data.nPopulations = populations;
  PopulationCounts& counts = part.counts;
  counts.nPopulations = populations;
  counts.nMarkers = run.counts.nMarkers;
  counts.nMarkerAlleles = run.counts.nMarkerAlleles;
  counts.alleleOffset = run.counts.alleleOffset;
  const auto append = [](std::vector<std::int32_t>& to, const std::vector<std::int32_t>& from, std::ptrdiff_t row,
                         std::ptrdiff_t width) {
    to.insert(to.end(), from.begin() + row * width, from.begin() + (row + 1) * width);
  };
  for (const std::int32_t p : chosen) {
    counts.popSize.push_back(run.counts.popSize[static_cast<std::size_t>(p)]);
    counts.popMembers.push_back(run.counts.popMembers[static_cast<std::size_t>(p)]);
    append(counts.absFreq, run.counts.absFreq, p, alleles);
    append(counts.indcount, run.counts.indcount, p, markers);
    append(counts.hasData, run.counts.hasData, p, markers);
  }
  allocatePowerMatrix(part.power, populations, generations);
  return part;
}

// The individual tests of every `stride`-th individual in the order the run
// tests them, each against every other population: the populations' allele
// counts stay those of all their members, only the list of members to test
// is cut.
void keepEveryNthMember(RunRecords& run, std::size_t stride) {
  std::size_t position = 0;
  for (std::vector<std::int32_t>& members : run.counts.popMembers) {
    std::vector<std::int32_t> kept;
    for (const std::int32_t i : members) {
      if (position++ % stride == 0) kept.push_back(i);
    }
    members = kept;
  }
}

// What the forked child finds out about one case.
struct Survey {
  DrawSplit draws;
  double loadSeconds = 0.0;
  std::int32_t populations = 0;  // of the whole data set
  std::int32_t individuals = 0;
  // The straightforward engine timed on a sample of the tests.
  bool timedSample = false;
  std::int32_t samplePopulations = 0;  // pair tests among these
  std::int32_t sampleIndividuals = 0;  // individual tests of these
  DrawSplit sampleDraws;
  double samplePairSeconds = 0.0;
  double sampleIndividualSeconds = 0.0;
};

// Loads the data as the program does and counts the run's draws. With
// `timeSample`, also runs the plainly written engine in this process on a
// sample of the run's tests that draws at most `budget` numbers: the pair tests
// among an evenly spread set of populations (a quarter of the budget) and the
// individual tests of an evenly spread set of individuals against every other
// population (the rest). Its cost per number, for pair tests and individual
// tests apart, times the run's numbers estimates the whole straightforward run.
Survey surveyCase(const fs::path& dataFile, const BenchCase& c, bool timeSample, std::uint64_t budget) {
  Survey survey;
  std::FILE* console = std::fopen("/dev/null", "w");
  std::FILE* report = std::fopen("/dev/null", "w");
  if (console == nullptr || report == nullptr) _exit(1);
  const OutputChannels out{console, report};
  RunParameters params;
  params.inputFile = std::fopen(dataFile.c_str(), "r");
  if (params.inputFile == nullptr) _exit(1);
  params.outputFile = report;
  params.answers.generationClasses = c.generations;
  params.answers.replications = c.replications;
  params.tuning.threads = 1;
  const RunAnswers& answers = params.answers;

  RunRecords run;
  const Clock::time_point loadStart = Clock::now();
  loadRun(params, out, run);
  countAlleles(run.data, run.counts);
  survey.loadSeconds = secondsSince(loadStart);
  survey.draws = countDraws(answers, run.data, run.counts);
  survey.populations = run.data.nPopulations;
  survey.individuals = run.data.nIndividuals;
  if (!timeSample || run.data.nPopulations < 2) return survey;

  // Pair draws grow with the set, so the first one over its share ends the search.
  const std::uint64_t pairBudget = budget / 4;
  std::int32_t size = 2;
  for (std::int32_t p = 3; p <= run.data.nPopulations; ++p) {
    const RunRecords part =
        keepPopulations(run, spreadPopulations(p, run.data.nPopulations), answers.generationClasses);
    if (countDraws(answers, part.data, part.counts).pairs > pairBudget) break;
    size = p;
  }
  RunRecords pairPart = keepPopulations(run, spreadPopulations(size, run.data.nPopulations), answers.generationClasses);
  survey.samplePopulations = size;
  survey.sampleDraws.pairs = countDraws(answers, pairPart.data, pairPart.counts).pairs;

  const std::uint64_t individualBudget = budget - pairBudget;
  const std::uint64_t stride = (survey.draws.individuals + individualBudget - 1) / individualBudget;
  keepEveryNthMember(run, std::max<std::uint64_t>(stride, 1));
  survey.sampleDraws.individuals = countDraws(answers, run.data, run.counts).individuals;
  for (const std::vector<std::int32_t>& members : run.counts.popMembers) {
    survey.sampleIndividuals += static_cast<std::int32_t>(members.size());
  }
  survey.sampleDraws.total = survey.sampleDraws.pairs + survey.sampleDraws.individuals;

  const AnalysisEngine engine = oracle::straightforwardEngine();
  const Clock::time_point pairStart = Clock::now();
  engine.pairwise(answers, params.tuning, ReportWriter(out, pairPart.data), pairPart.data, pairPart.counts,
                  pairPart.power, pairPart.rng);
  survey.samplePairSeconds = secondsSince(pairStart);
  const Clock::time_point individualStart = Clock::now();
  engine.individual(answers, params.tuning, ReportWriter(out, run.data), run.data, run.counts, run.rng, nullptr);
  survey.sampleIndividualSeconds = secondsSince(individualStart);
  survey.timedSample = true;
  return survey;
}

double estimatedStraightforwardSeconds(const Survey& s) {
  const double pairRate =
      s.sampleDraws.pairs > 0 ? s.samplePairSeconds / static_cast<double>(s.sampleDraws.pairs) : 0.0;
  const double individualRate = s.sampleDraws.individuals > 0
                                    ? s.sampleIndividualSeconds / static_cast<double>(s.sampleDraws.individuals)
                                    : pairRate;
  return s.loadSeconds + pairRate * static_cast<double>(s.draws.pairs) +
         individualRate * static_cast<double>(s.draws.individuals);
}

// ---------------------------------------------------- generator walk

// The yardstick: one core doing nothing but advance the generator. Each value
// is handed to an empty asm statement so the compiler must produce it. The
// generator is opened for the loop, as the engine opens it.
double walkOnce(std::uint64_t numbers) {
  UniformRandom rng;
  const Clock::time_point start = Clock::now();
  UniformRandomCursor cursor = openUniformRandom(rng);
  for (std::uint64_t n = 0; n < numbers; ++n) {
    double u = uniformRandom(cursor);
    asm volatile("" : : "r,m"(u) : "memory");
  }
  closeUniformRandom(cursor, rng);
  return secondsSince(start);
}

// Short walks are repeated (best of up to three, within about two seconds), so
// one slow moment of a shared machine does not make the yardstick.
double walkSeconds(std::uint64_t numbers) {
  double best = walkOnce(numbers);
  double spent = best;
  for (int repeat = 1; repeat < 3 && spent + best < 2.0; ++repeat) {
    const double again = walkOnce(numbers);
    spent += again;
    best = std::min(best, again);
  }
  return best;
}

// ---------------------------------------------------- child programs

struct ProgramRun {
  bool started = false;
  int exitStatus = -1;  // exit code, or 128 + signal
  double seconds = 0.0;
  long maxRssKiB = 0;
};

// Runs `executable` in `workDir` with `answers` piped to its standard input and
// both output streams in `consoleFile`; wall time and peak resident size from
// wait4.
ProgramRun runProgram(const std::string& executable, const fs::path& workDir, const std::string& answers,
                      const fs::path& consoleFile) {
  ProgramRun result;
  int input[2];
  if (pipe(input) != 0) return result;
  const int console = open(consoleFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (console < 0) return result;
  std::fflush(nullptr);
  const Clock::time_point start = Clock::now();
  const pid_t child = fork();
  if (child < 0) return result;
  if (child == 0) {
    signal(SIGPIPE, SIG_DFL);
    if (dup2(input[0], 0) < 0 || dup2(console, 1) < 0 || dup2(console, 2) < 0) _exit(127);
    close(input[0]);
    close(input[1]);
    close(console);
    if (chdir(workDir.c_str()) != 0) _exit(127);
    execl(executable.c_str(), executable.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  result.started = true;
  close(input[0]);
  close(console);
  // The answers fit in the pipe's buffer; a child that ends early must not stop us.
  std::size_t written = 0;
  while (written < answers.size()) {
    const ssize_t n = write(input[1], answers.data() + written, answers.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    written += static_cast<std::size_t>(n);
  }
  close(input[1]);
  int status = 0;
  rusage usage{};
  while (wait4(child, &status, 0, &usage) < 0) {
    if (errno != EINTR) return result;
  }
  result.seconds = secondsSince(start);
  result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.maxRssKiB = usage.ru_maxrss;
  return result;
}

// The seven answers and the final "quit", one per line.
std::string answersFor(const BenchCase& c, const fs::path& dataFile, const fs::path& reportFile) {
  std::string answers;
  const auto line = [&answers](const std::string& text) { answers += text + "\n"; };
  line(dataFile.string());
  line(reportFile.string());
  line("");  // no data listing
  line(std::string("ostrel whole-run benchmark: ") + c.id);
  line(c.defaultAnswers ? "" : std::to_string(c.generations - 1));
  line(c.defaultAnswers ? "" : std::to_string(c.replications));
  line("");  // the default level
  line("quit");
  return answers;
}

bool sameContent(const fs::path& a, const fs::path& b) {
  std::ifstream fa(a, std::ios::binary);
  std::ifstream fb(b, std::ios::binary);
  if (!fa || !fb) return false;
  return std::equal(std::istreambuf_iterator<char>(fa), std::istreambuf_iterator<char>(),
                    std::istreambuf_iterator<char>(fb), std::istreambuf_iterator<char>());
}

// ---------------------------------------------------- the table

std::string grouped(std::uint64_t n) {
  std::string digits = std::to_string(n);
  std::string out;
  for (std::size_t k = 0; k < digits.size(); ++k) {
    if (k > 0 && (digits.size() - k) % 3 == 0) out += ',';
    out += digits[k];
  }
  return out;
}

std::string fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

// Seconds with three significant figures or more.
std::string seconds(double s) { return fixed(s, s < 10.0 ? 3 : s < 100.0 ? 2 : 1); }

std::string megabytes(long kib) { return fixed(static_cast<double>(kib) * 1024.0 / 1e6, 1); }

constexpr const char* kRowFormat = "%-18s %2s %5s %15s %9s %9s %8s %14s %8s %9s %14s  %s\n";

void printHeader() {
  std::printf(kRowFormat, "case", "G", "R", "random numbers", "walk s", "ostrel s", "peak MB", "straightfwd s",
              "peak MB", "fast/walk", "straight/fast", "reports");
}

struct Outcome {
  const BenchCase* c = nullptr;
  bool ran = false;
  DrawSplit draws;
  double walk = 0.0;
  ProgramRun fast;
  std::optional<ProgramRun> slow;
  std::optional<double> estimate;  // straightforward seconds, estimated
  Survey survey;
  bool reportsIdentical = false;
  bool consolesIdentical = false;
};

bool programOk(const ProgramRun& run) { return run.started && run.exitStatus == kExitInteractiveDone; }

void printRow(const Outcome& o) {
  const BenchCase& c = *o.c;
  std::string slowSeconds = "-";
  std::string slowPeak = "-";
  std::string ratio = "-";
  std::string reports = "not compared";
  if (o.slow) {
    slowSeconds = programOk(*o.slow) ? seconds(o.slow->seconds) : "FAILED(" + std::to_string(o.slow->exitStatus) + ")";
    slowPeak = megabytes(o.slow->maxRssKiB);
    if (programOk(*o.slow) && programOk(o.fast)) {
      ratio = fixed(o.slow->seconds / o.fast.seconds, 2);
      reports = o.reportsIdentical ? "identical" : "DIFFER";
      if (o.reportsIdentical && !o.consolesIdentical) reports += " (consoles differ)";
    }
  } else if (o.estimate) {
    slowSeconds = "~" + fixed(*o.estimate, 0) + " (est)";
    if (programOk(o.fast)) ratio = "~" + fixed(*o.estimate / o.fast.seconds, 1) + " (est)";
  }
  const std::string fastSeconds =
      programOk(o.fast) ? seconds(o.fast.seconds) : "FAILED(" + std::to_string(o.fast.exitStatus) + ")";
  const std::string fastOverWalk = programOk(o.fast) && o.walk > 0.0 ? fixed(o.fast.seconds / o.walk, 2) : "-";
  std::printf(kRowFormat, c.id, std::to_string(c.generations).c_str(), std::to_string(c.replications).c_str(),
              grouped(o.draws.total).c_str(), seconds(o.walk).c_str(), fastSeconds.c_str(),
              megabytes(o.fast.maxRssKiB).c_str(), slowSeconds.c_str(), slowPeak.c_str(), fastOverWalk.c_str(),
              ratio.c_str(), reports.c_str());
  std::fflush(stdout);
}

void printEstimateNote(const Outcome& o) {
  const Survey& s = o.survey;
  const double pairNs =
      s.sampleDraws.pairs > 0 ? 1e9 * s.samplePairSeconds / static_cast<double>(s.sampleDraws.pairs) : 0.0;
  const double individualNs = s.sampleDraws.individuals > 0
                                  ? 1e9 * s.sampleIndividualSeconds / static_cast<double>(s.sampleDraws.individuals)
                                  : 0.0;
  std::printf(
      "  %s: %s s = loading %s s + %s pair-test numbers x %s ns + %s individual-test numbers x %s ns;\n"
      "    pair tests timed among %d of the %d populations (%s numbers, %s s), individual tests of %d of the %d "
      "individuals (%s numbers, %s s)",
      o.c->id, fixed(estimatedStraightforwardSeconds(s), 1).c_str(), seconds(s.loadSeconds).c_str(),
      grouped(s.draws.pairs).c_str(), fixed(pairNs, 1).c_str(), grouped(s.draws.individuals).c_str(),
      fixed(individualNs, 1).c_str(), s.samplePopulations, s.populations, grouped(s.sampleDraws.pairs).c_str(),
      seconds(s.samplePairSeconds).c_str(), s.sampleIndividuals, s.individuals,
      grouped(s.sampleDraws.individuals).c_str(), seconds(s.sampleIndividualSeconds).c_str());
  if (o.slow && programOk(*o.slow)) {
    const double estimate = estimatedStraightforwardSeconds(s);
    std::printf(";\n    measured %s s, the estimate is off by %+.1f %%", seconds(o.slow->seconds).c_str(),
                100.0 * (estimate - o.slow->seconds) / o.slow->seconds);
  }
  std::printf("\n");
}

std::string cpuName() {
  std::ifstream in("/proc/cpuinfo");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("model name", 0) == 0) {
      const std::size_t colon = line.find(':');
      if (colon != std::string::npos) return line.substr(colon + 2);
    }
  }
  return "unknown";
}

// A fresh folder for the reports and consoles; removed at the end.
class WorkDir {
 public:
  WorkDir() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/ostrel-wholerun-XXXXXX";
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~WorkDir() {
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  WorkDir(const WorkDir&) = delete;
  WorkDir& operator=(const WorkDir&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

Outcome runCase(const Options& options, const BenchCase& c, const fs::path& dataFile, const fs::path& work) {
  Outcome o;
  o.c = &c;
  const bool estimate = options.checkEstimate || (options.straightforward && c.estimateStraightforward);
  std::fprintf(stderr, "[%s] loading %s and counting its draws%s ...\n", c.id, dataFile.c_str(),
               estimate ? ", timing the straightforward engine on a sample" : "");
  const std::optional<Survey> survey =
      inForkedChild<Survey>([&] { return surveyCase(dataFile, c, estimate, options.estimateBudget); });
  if (!survey) {
    std::fprintf(stderr, "[%s] could not load %s\n", c.id, dataFile.c_str());
    return o;
  }
  o.survey = *survey;
  o.draws = survey->draws;
  if (o.draws.total != o.draws.pairs + o.draws.individuals) {
    std::fprintf(stderr, "[%s] warning: pair and individual draws (%s + %s) do not add up to the run's %s\n", c.id,
                 grouped(o.draws.pairs).c_str(), grouped(o.draws.individuals).c_str(), grouped(o.draws.total).c_str());
  }

  std::fprintf(stderr, "[%s] walking the generator through %s numbers ...\n", c.id, grouped(o.draws.total).c_str());
  o.walk = walkSeconds(o.draws.total);

  const fs::path fastReport = work / (std::string(c.id) + "-ostrel.txt");
  const fs::path fastConsole = work / (std::string(c.id) + "-ostrel.console");
  std::fprintf(stderr, "[%s] running ostrel ...\n", c.id);
  o.fast = runProgram(OSTREL_FAST_EXECUTABLE, work, answersFor(c, dataFile, fastReport), fastConsole);
  if (!programOk(o.fast)) std::fprintf(stderr, "[%s] ostrel ended with status %d\n", c.id, o.fast.exitStatus);

  if (options.straightforward && !c.estimateStraightforward) {
    const fs::path slowReport = work / (std::string(c.id) + "-straightforward.txt");
    const fs::path slowConsole = work / (std::string(c.id) + "-straightforward.console");
    std::fprintf(stderr, "[%s] running ostrel-straightforward (one thread; this is the slow one) ...\n", c.id);
    o.slow = runProgram(OSTREL_STRAIGHTFORWARD_EXECUTABLE, work, answersFor(c, dataFile, slowReport), slowConsole);
    if (!programOk(*o.slow)) {
      std::fprintf(stderr, "[%s] ostrel-straightforward ended with status %d\n", c.id, o.slow->exitStatus);
    }
    o.reportsIdentical = sameContent(fastReport, slowReport);
    o.consolesIdentical = sameContent(fastConsole, slowConsole);
    fs::remove(slowReport);
    fs::remove(slowConsole);
  }
  if (survey->timedSample) o.estimate = estimatedStraightforwardSeconds(*survey);
  fs::remove(fastReport);
  fs::remove(fastConsole);
  o.ran = true;
  return o;
}

const Outcome* findOutcome(const std::vector<Outcome>& outcomes, const char* id) {
  for (const Outcome& o : outcomes) {
    if (o.ran && std::strcmp(o.c->id, id) == 0) return &o;
  }
  return nullptr;
}

void printTargets(const std::vector<Outcome>& outcomes) {
  std::printf("\nTargets:\n");
  const Outcome* eHGDP = findOutcome(outcomes, "eHGDP");
  const Outcome* microbov5 = findOutcome(outcomes, "microbov-g5-r1000");
  const bool eHGDPRan = eHGDP != nullptr && programOk(eHGDP->fast);
  const auto verdict = [](bool met) { return met ? "met" : "NOT met"; };
  if (eHGDPRan) {
    const double ratio = eHGDP->fast.seconds / eHGDP->walk;
    std::printf("  (a) eHGDP whole run at most 2 x the one-core generator walk: %.2f x - %s\n", ratio,
                verdict(ratio <= 2.0));
  } else {
    std::printf("  (a) needs the eHGDP case (left out or failed)\n");
  }
  if (microbov5 != nullptr && microbov5->slow && programOk(microbov5->fast) && programOk(*microbov5->slow)) {
    const double ratio = microbov5->slow->seconds / microbov5->fast.seconds;
    std::printf("  (b) microbov G5 R1000 at least 40 x faster than straightforward: %.1f x - %s\n", ratio,
                verdict(ratio >= 40.0));
  } else {
    std::printf("  (b) needs the microbov-g5-r1000 case with ostrel-straightforward (left out or failed)\n");
  }
  if (eHGDPRan) {
    const double mb = static_cast<double>(eHGDP->fast.maxRssKiB) * 1024.0 / 1e6;
    std::printf("  (c) eHGDP peak memory at most 200 MB: %.1f MB - %s\n", mb, verdict(mb <= 200.0));
  } else {
    std::printf("  (c) needs the eHGDP case (left out or failed)\n");
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<Options> parsed = parseOptions(argc, argv);
  if (!parsed) {
    printUsage(stderr);
    return 2;
  }
  const Options& options = *parsed;
  // A child that ends before reading its answers must not end the benchmark.
  signal(SIGPIPE, SIG_IGN);

  std::vector<const BenchCase*> cases;
  for (const BenchCase& c : kCases) {
    if (!selected(options, c)) continue;
    const fs::path file = options.dataDir / (std::string(c.dataset) + ".txt");
    if (!fs::is_regular_file(file)) {
      std::fprintf(stderr, "[%s] %s not found, left out\n", c.id, file.c_str());
      continue;
    }
    cases.push_back(&c);
  }
  if (cases.empty()) {
    std::fprintf(stderr, "nothing to run\n");
    return 2;
  }
  WorkDir work;
  if (work.path().empty()) {
    std::fprintf(stderr, "cannot create a temporary folder\n");
    return 1;
  }

  const char* threadSetting = std::getenv("OSTREL_THREADS");
  std::printf("ostrel whole-run benchmark\n");
  std::printf("  ostrel:                 %s\n", OSTREL_FAST_EXECUTABLE);
  std::printf("  ostrel-straightforward: %s\n", OSTREL_STRAIGHTFORWARD_EXECUTABLE);
  std::printf("  data:                   %s\n", options.dataDir.c_str());
  std::printf("  cpu:                    %s, %u hardware threads\n", cpuName().c_str(),
              std::thread::hardware_concurrency());
  std::printf("  threads for ostrel:     %d (%s)\n", threadCountForRun(threadSetting),
              threadSetting != nullptr ? "OSTREL_THREADS" : "all hardware threads");
  std::printf("\n");
  printHeader();
  std::fflush(stdout);

  std::vector<Outcome> outcomes;
  bool allWell = true;
  for (const BenchCase* c : cases) {
    const fs::path file = options.dataDir / (std::string(c->dataset) + ".txt");
    Outcome o = runCase(options, *c, fs::absolute(file), work.path());
    if (!o.ran) {
      allWell = false;
      continue;
    }
    printRow(o);
    allWell = allWell && programOk(o.fast) && (!o.slow || (programOk(*o.slow) && o.reportsIdentical));
    outcomes.push_back(o);
  }

  bool anyEstimate = false;
  for (const Outcome& o : outcomes) anyEstimate = anyEstimate || o.survey.timedSample;
  if (anyEstimate) {
    std::printf("\nStraightforward estimates (est):\n");
    for (const Outcome& o : outcomes) {
      if (o.survey.timedSample) printEstimateNote(o);
    }
  }
  printTargets(outcomes);
  return allWell ? 0 : 1;
}
