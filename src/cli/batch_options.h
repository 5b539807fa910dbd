#pragma once
// The command line of a batch run: `ostrel [OPTIONS] DATA`. Every value is
// checked here, before anything is read or written; a value out of range is
// refused, never corrected, so a script cannot run with other values than it
// asked for.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analysis/run_answers.h"
#include "results/run_results.h"
#include "shards/shard_selection.h"

namespace ostrel {

constexpr std::int32_t kMinSeed = 1;
constexpr std::int32_t kMaxSeed = 2147483646;  // 2^31 - 2: every state of the generator

struct BatchOptions {
  std::string dataPath;  // "-": standard input
  // VCF, BCF and PLINK data, read directly: the converter's options of the same names.
  std::string popmap;  // "fam": the .fam's family IDs
  bool passOnly = false;
  bool renameMarkers = false;
  std::optional<std::string> reportPath;  // none: standard output
  // Generations (0 ... 4 into the past), replications (100 ... 10000, or up to 1000000 with
  // independent streams), the level in (0, 1] with 1/level cut to a whole number <= replications,
  // streams, the seed (seedGiven false: the fixed seed of the interactive program) and the method.
  // The command line carries no engine tuning: the run settles the threads (see `threads`).
  RunAnswers answers;
  std::string comment;  // at most 100 bytes, one line
  bool listData = false;
  std::optional<std::int32_t> threads;  // none: OSTREL_THREADS, else every hardware thread
  bool noAnalytic = false;              // --no-analytic: the tables and the page without the analytic figures (NA)
  bool quiet = false;
  double fdr = kDefaultFdr;  // --fdr: the page's calls by q_individual
  std::optional<std::string> tablesDir;
  std::optional<std::string> htmlPath;
  std::optional<std::string> populationOrderPath;  // --population-order: the page's order of the populations
  std::optional<ShardSelection> shard;             // --shard K/N: compute only shard K's tests (with partialPath)
  std::optional<std::string> partialPath;
  std::vector<std::string> mergeParts;  // --merge: the partial files of every shard
};

// What the command line asks for: a run, the help or the version text (to
// standard output, exit 0), or a usage error (`text` holds the message lines,
// each starting with "ostrel: ", for standard error; exit 2).
struct CommandLine {
  enum class Kind { kRun, kHelp, kVersion, kUsageError };
  Kind kind = Kind::kRun;
  BatchOptions options;
  std::string text;
};

CommandLine parseCommandLine(int argc, const char* const* argv);

}  // namespace ostrel
