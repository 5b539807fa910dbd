// The two random streams side by side on one data set: the run's count of
// numbers, one core walking the exact generator through that count, and the
// whole batch run with --streams exact on N threads and --streams independent
// on 1 and on N threads. Prints one table; the figures for bench/README.md.
//
//   ostrel_streams_bench DATA [THREADS] [OSTREL ARGUMENTS...]
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "analysis/draw_counts.h"
#include "analysis/run_answers.h"
#include "data/genotype_loader.h"
#include "data/population_counts.h"
#include "model/uniform_random.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// One core doing nothing but advance the generator (opened for the loop, as
// the engine opens it); each value is handed to an empty asm statement so the
// compiler must produce it.
double walkSeconds(std::uint64_t numbers) {
  ostrel::UniformRandom rng;
  const Clock::time_point start = Clock::now();
  ostrel::UniformRandomCursor cursor = ostrel::openUniformRandom(rng);
  for (std::uint64_t n = 0; n < numbers; ++n) {
    double u = ostrel::uniformRandom(cursor);
    asm volatile("" : : "r,m"(u) : "memory");
  }
  ostrel::closeUniformRandom(cursor, rng);
  return secondsSince(start);
}

// The numbers a run at these answers draws, from the data as the program loads it.
std::uint64_t numbersOfRun(const char* path, std::int32_t generations, std::int32_t replications) {
  std::FILE* input = std::fopen(path, "r");
  if (input == nullptr) {
    std::fprintf(stderr, "ostrel_streams_bench: cannot open '%s'\n", path);
    std::exit(1);
  }
  ostrel::PopulationCounts counts;
  ostrel::GenotypeData data = *ostrel::loadGenotypeData(
      input, [&](const ostrel::GenotypeData& loaded) { ostrel::allocatePopulationCounts(loaded, counts); });
  ostrel::buildPopulationMembers(data, counts);
  ostrel::countAlleles(data, counts);
  ostrel::RunAnswers answers;
  answers.generationClasses = generations;
  answers.replications = replications;
  return ostrel::randomNumbersOfRun(answers, data, counts);
}

// Wall seconds of one run of the program, its output thrown away; < 0 when it failed.
double runSeconds(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  const Clock::time_point start = Clock::now();
  const pid_t child = fork();
  if (child == 0) {
    std::freopen("/dev/null", "w", stdout);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  const double seconds = secondsSince(start);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1.0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: ostrel_streams_bench DATA [THREADS] [OSTREL ARGUMENTS...]\n");
    return 2;
  }
  const std::string data = argv[1];
  const std::string threads = argc > 2 ? argv[2] : "2";
  std::vector<std::string> extra(argv + std::min(argc, 3), argv + argc);
  std::int32_t generations = 1;
  std::int32_t replications = 100;
  for (std::size_t a = 0; a + 1 < extra.size(); ++a) {
    if (extra[a] == "-g") generations = std::atoi(extra[a + 1].c_str()) + 1;
    if (extra[a] == "-r") replications = std::atoi(extra[a + 1].c_str());
  }
  const std::uint64_t numbers = numbersOfRun(data.c_str(), generations, replications);
  std::fprintf(stderr, "walking the exact generator through %llu numbers ...\n",
               static_cast<unsigned long long>(numbers));
  const double walk = walkSeconds(numbers);
  const auto run = [&](const char* streams, const std::string& threadCount) {
    std::vector<std::string> arguments = {OSTREL_FAST_EXECUTABLE, "-q", "--streams", streams, "-t", threadCount};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    arguments.push_back(data);
    std::fprintf(stderr, "ostrel --streams %s -t %s ...\n", streams, threadCount.c_str());
    return runSeconds(arguments);
  };
  const double exact = run("exact", threads);
  const double independentOne = run("independent", "1");
  const double independent = run("independent", threads);
  std::printf(
      "numbers %llu\nwalk (1 core) %.1f s\nexact, %s threads %.1f s (%.2f x walk)\n"
      "independent, 1 thread %.1f s\nindependent, %s threads %.1f s (%.2f x walk; %.2f x faster than 1 "
      "thread)\n",
      static_cast<unsigned long long>(numbers), walk, threads.c_str(), exact, exact / walk, independentOne,
      threads.c_str(), independent, independent / walk, independentOne / independent);
  return exact < 0 || independentOne < 0 || independent < 0 ? 1 : 0;
}
