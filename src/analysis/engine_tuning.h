#pragma once
// How the engine runs: threads, draw kernels, the memory budgets of its walks
// and the knobs tests turn. Tests and benchmarks set these; the command line
// and the dialogue never do (the run settles the threads). No report depends on
// them: every tuning gives the same report, byte for byte.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/draw_kernels.h"

namespace ostrel {

constexpr std::int64_t kDefaultTableMemoryBudget = std::int64_t{384} << 20;
constexpr std::int32_t kDefaultTestsPerGroup = 4096;
constexpr std::int32_t kDefaultReplicatesPerTask = 32768;
constexpr std::int64_t kDefaultReplicateMemoryBudget = std::int64_t{512} << 20;
constexpr std::int64_t kDefaultSampleTablesBudget = std::int64_t{64} << 20;
constexpr std::int64_t kDefaultHandedWordsBudget = std::int64_t{8} << 20;
constexpr std::int64_t kDefaultStatesBudget = std::int64_t{32} << 20;
constexpr std::int32_t kMaxThreads = 256;

// Exact stream on several threads: which groups of tests the thread that walks
// the stream runs itself, walking them once. The rest: the pair groups it
// finds the pool busy enough for (see pairwise_power.cpp), and those at a
// phase's end that the pool's backlog covers (see ordered_groups.h). The
// others exist for tests: every group, or none (each handed to the pool).
enum class WalkerRuns { kTheRest, kEveryGroup, kNoGroup };

// What the walk of the exact stream may keep (analysis/stream_walk.h), and
// the knob that overrides its rule for tests.
struct WalkBudgets {
  // The individual tests of a sample may be walked once on this thread while
  // the sample's tables against every source fit this; beyond it their states
  // are handed over and the stream is walked twice.
  std::int64_t sampleTables = kDefaultSampleTablesBudget;
  // Several threads: the tests are handed their words, walked already, while
  // those waiting for a worker fit this many bytes.
  std::int64_t handedWords = kDefaultHandedWordsBudget;
  // Several threads: the walk runs through a whole phase ahead of the pool
  // while the generator states it keeps for the phase fit this many bytes.
  std::int64_t states = kDefaultStatesBudget;
  WalkerRuns walkerRuns = WalkerRuns::kTheRest;
};

struct EngineTuning {
  std::int32_t threads = 1;                                    // worker threads; the report does not depend on it
  std::int64_t tableMemoryBudget = kDefaultTableMemoryBudget;  // beyond it, markers are drawn the long way
  std::int32_t testsPerGroup = kDefaultTestsPerGroup;  // individual tests prepared together: bounds the tests in flight
  std::int32_t replicatesPerTask = kDefaultReplicatesPerTask;  // independent pair tests: replicates one task computes
  std::int64_t replicateMemoryBudget = kDefaultReplicateMemoryBudget;  // independent pair tests in flight
  WalkBudgets walk;  // the exact stream's walk (analysis/stream_walk.h)
  // Independent streams: by test index, whether the test is computed (a share
  // of the run's tests, such as a shard's); none: every test. The outcomes of
  // the others are placeholders, told like any other, for the caller to pass by.
  const std::vector<char>* testsToCompute = nullptr;
  // How the draws from the tables run; every kernel gives the same numbers.
  DrawKernel drawKernel = fastestDrawKernel();
};

// Whether the run computes the test with this schedule index.
inline bool computesTest(const EngineTuning& tuning, std::size_t test) {
  return tuning.testsToCompute == nullptr || (*tuning.testsToCompute)[test] != 0;
}

}  // namespace ostrel
