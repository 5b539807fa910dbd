#include "run/shard_run.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "analysis/schedule.h"
#include "shards/data_fingerprint.h"
#include "shards/merge_checks.h"
#include "shards/shard_plan.h"
#include "util/program_version.h"

namespace ostrel {
namespace {

Error failure(std::string message) { return Error{kExitFailure, std::move(message)}; }

// The fingerprint of the data file, read again from its start.
Result<std::string> dataFingerprint(const std::string& path) {
  // Binary mode, so the digest covers the bytes as they are stored.
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return failure("cannot read the data file '" + path + "': " + std::strerror(errno));
  std::string why;
  std::optional<std::string> fingerprint = fingerprintOfStream(file, why);
  std::fclose(file);
  if (!fingerprint) return failure("cannot read the data file '" + path + "': " + why);
  return std::move(*fingerprint);
}

// The run's schedule of tests, once its alleles are counted.
TestSchedule scheduleOfRun(const RunParameters& params, RunRecords& run) {
  countAlleles(run.data, run.counts);
  return scheduleTests(params.answers, run.data, run.counts);
}

// The plan of the run's schedule into `shards` shards, by each test's count of numbers.
ShardPlan planOfSchedule(const TestSchedule& schedule, std::int32_t shards) {
  std::vector<std::uint64_t> costs;
  costs.reserve(schedule.tests.size());
  for (const ScheduledTest& test : schedule.tests) costs.push_back(test.draws);
  return planShards(costs, shards);
}

// What the schedule says of each test, as the parts' results are checked against it.
std::vector<ExpectedTest> expectedTests(const TestSchedule& schedule) {
  std::vector<ExpectedTest> expected;
  expected.reserve(schedule.tests.size());
  for (const ScheduledTest& test : schedule.tests) expected.push_back({test.kind == TestKind::kPair, test.markers});
  return expected;
}

// What every partial file of this run says of it, but K and N.
PartialHeader headerOf(const RunParameters& params, const std::string& fingerprint) {
  PartialHeader header;
  header.programVersion = std::string(programVersion());
  header.dataFingerprint = fingerprint;
  // The partial file's own record of the answers, a layer below the run's answers.
  const RunAnswers& answers = params.answers;
  header.answers = PartAnswers{answers.generationClasses, answers.replications, answers.level,
                               answers.levelDivisor,      params.listData,      params.comment};
  header.seed = answers.seed;
  header.streams = StreamKind::independent;
  return header;
}

}  // namespace

std::optional<Error> prepareShardWork(const BatchOptions& options, const RunParameters& params, RunRecords& run,
                                      ShardWork& work) {
  const Result<std::string> fingerprint = dataFingerprint(options.dataPath);
  if (!fingerprint) return fingerprint.error();
  work.header = headerOf(params, *fingerprint);
  if (options.shard) {
    work.header.shard = options.shard->shard;
    work.header.shards = options.shard->shards;
    const ShardPlan plan = planOfSchedule(scheduleOfRun(params, run), options.shard->shards);
    work.computes.assign(plan.shardOfTest.size(), 0);
    for (std::size_t t = 0; t < plan.shardOfTest.size(); ++t) {
      work.computes[t] = plan.shardOfTest[t] == options.shard->shard ? 1 : 0;
    }
    return std::nullopt;
  }
  const TestSchedule schedule = scheduleOfRun(params, run);
  const MergeRun merge{work.header.programVersion, work.header.dataFingerprint, work.header.answers,
                       work.header.seed,           StreamKind::independent,     schedule.tests.size()};
  std::string error;
  std::optional<std::vector<PartialFile>> parts = readMergeParts(merge, options.mergeParts, error);
  if (!parts) return failure(std::move(error));
  const ShardPlan plan = planOfSchedule(schedule, parts->front().header.shards);
  if (std::optional<std::string> wrong = checkPartTests(plan, expectedTests(schedule), options.mergeParts, *parts)) {
    return failure(std::move(*wrong));
  }
  work.partResults = resultsInScheduleOrder(*parts);
  // Null pointers mark the tests no part holds; a merge without any test still merges.
  work.given.assign(std::max<std::size_t>(plan.shardOfTest.size(), 1), nullptr);
  for (const ShardTestResult& result : work.partResults) {
    work.given[static_cast<std::size_t>(result.index)] = &result;
  }
  return std::nullopt;
}

std::optional<Error> writeShardPart(const BatchOptions& options, const ShardWork& work) {
  PartialFile partial;
  partial.header = work.header;
  partial.tests = work.computed;
  if (std::optional<std::string> error = writePartialFile(*options.partialPath, partial)) {
    return failure(std::move(*error));
  }
  return std::nullopt;
}

}  // namespace ostrel
