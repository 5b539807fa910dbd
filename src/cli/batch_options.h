#pragma once
// The command line of a batch run: `ostrel [OPTIONS] DATA`. Every value is
// checked here, before anything is read or written; a value out of range is
// refused, never corrected, so a script cannot run with other values than it
// asked for.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analysis/analysis_settings.h"
#include "shards/shard_selection.h"

namespace ostrel {

constexpr std::int32_t kMinSeed = 1;
constexpr std::int32_t kMaxSeed = 2147483646;  // 2^31 - 2: every state of the generator

struct BatchOptions {
  std::string dataPath;                   // "-": standard input
  std::optional<std::string> reportPath;  // none: standard output
  std::int32_t generationsInPast = 0;     // 0 ... 4
  std::int32_t replications = 100;        // 100 ... 10000
  double alpha = 0.05;                    // (0, 1], 1/alpha cut to a whole number <= replications
  std::int32_t alphaDivisor = 20;
  std::string comment;  // at most 100 bytes, one line
  bool listData = false;
  std::optional<std::int32_t> threads;  // none: OSTREL_THREADS, else every hardware thread
  std::optional<std::int32_t> seed;     // none: the fixed seed of the interactive program
  RandomStreams streams = RandomStreams::kExact;
  bool analyticMethod = false;  // --method analytic: tables and page from the analytic tails only, no simulation
  bool noAnalytic = false;      // --no-analytic: the tables and the page without the analytic figures (NA)
  bool quiet = false;
  std::optional<std::string> tablesDir;
  std::optional<std::string> htmlPath;
  std::optional<ShardSelection> shard;  // --shard K/N: compute only shard K's tests (with partialPath)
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
