// Fuzz target: any bytes as a partial file given to a merge. The first byte
// chooses how the rest is read: odd, as the file itself; even, as the content
// behind a good prefix and checksum, so that mutations reach the bounds, the
// fields and the merge checks rather than stop at the checksum. A part must
// be refused with a one-line message naming it, or read with every number in
// the range the reader promises, encode to a file that reads back the same,
// and pass or fail the merge's checks against a small run (the fixture data,
// two generation classes, 200 replications) without a crash.
#include <zlib.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "analysis/run_answers.h"
#include "analysis/schedule.h"
#include "data/genotype_loader.h"
#include "data/population_counts.h"
#include "fuzz_support.h"
#include "shards/data_fingerprint.h"
#include "shards/merge_checks.h"
#include "shards/partial_file.h"
#include "util/program_version.h"

namespace {

using namespace ostrel;

constexpr std::size_t kMaxInputBytes = 1 << 16;
constexpr const char* kPartName = "fuzz.part";
// The file's prefix before the content: tag, list, name, version, checksum.
constexpr std::size_t kContentAt = 25;

// The run the parts are checked against, as ostrel --streams independent -g 1
// -r 200 -a 0.05 --seed 23 -c fuzz sees it on the fixture data.
struct SmallRun {
  MergeRun merge;
  std::vector<std::uint64_t> costs;
  std::vector<ExpectedTest> expected;
};

SmallRun* smallRun = nullptr;

SmallRun makeSmallRun() {
  std::FILE* input = fmemopen(const_cast<char*>(fuzz::kFixtureData), std::strlen(fuzz::kFixtureData), "r");
  if (input == nullptr) fuzz::fail("cannot open the fixture data");
  PopulationCounts counts;
  Result<GenotypeData> data =
      loadGenotypeData(input, [&](const GenotypeData& sized) { allocatePopulationCounts(sized, counts); });
  if (!data) fuzz::fail("cannot load the fixture data");
  countAlleles(*data, counts);
  RunAnswers answers;
  answers.generationClasses = 2;
  answers.replications = 200;
  answers.level = 0.05;
  answers.levelDivisor = 20;
  answers.streams = RandomStreams::kIndependent;
  answers.seed = 23;
  const TestSchedule schedule = scheduleTests(answers, *data, counts);
  SmallRun run;
  run.merge.programVersion = std::string(programVersion());
  run.merge.dataFingerprint = fingerprintOfBytes(fuzz::kFixtureData);
  run.merge.answers = PartAnswers{2, 200, 0.05, 20, false, "fuzz"};
  run.merge.seed = 23;
  run.merge.streams = StreamKind::independent;
  run.merge.scheduledTests = schedule.tests.size();
  for (const ScheduledTest& test : schedule.tests) {
    run.costs.push_back(test.draws);
    run.expected.push_back({test.kind == TestKind::kPair, test.markers});
  }
  return run;
}

std::vector<std::uint8_t> withGoodChecksum(const std::uint8_t* content, std::size_t size) {
  std::vector<std::uint8_t> bytes = encodePartialFile(PartialFile{});
  bytes.resize(kContentAt);
  bytes.insert(bytes.end(), content, content + size);
  const auto checksum = static_cast<std::uint32_t>(crc32_z(0L, content, size));
  for (std::size_t b = 0; b < 4; ++b) bytes[21 + b] = static_cast<std::uint8_t>(checksum >> (24 - 8 * b));
  return bytes;
}

bool isShare(double power, std::int32_t replications) {
  const double r = static_cast<double>(replications);
  return power >= 0.0 && power <= 1.0 && std::nearbyint(power * r) / r == power;
}

// What the reader promises of every part it returns.
void checkRead(const PartialFile& part) {
  const PartialHeader& header = part.header;
  const std::int32_t r = header.answers.replications;
  fuzz::check(r >= 1 && header.answers.generationClasses >= 1, "answers out of range");
  fuzz::check(header.answers.alphaDivisor >= 1 && header.answers.alphaDivisor <= r, "divisor out of range");
  fuzz::check(header.answers.alpha > 0.0 && header.answers.alpha <= 1.0, "level out of range");
  fuzz::check(header.shards >= 1 && header.shards <= kMaxShards, "shards out of range");
  fuzz::check(header.shard >= 1 && header.shard <= header.shards, "shard out of range");
  fuzz::check(header.seed >= 0, "negative seed");
  std::int64_t previous = -1;
  for (const ShardTestResult& test : part.tests) {
    fuzz::check(test.index > previous, "test indices not increasing");
    previous = test.index;
    if (const auto* pair = std::get_if<PairTestResult>(&test.outcome)) {
      fuzz::check(isShare(pair->purePower, r) && isShare(pair->mixturePower, r), "pair power not a share of R");
      fuzz::check(std::isfinite(pair->pureCritical) && std::isfinite(pair->mixtureCritical), "critical not finite");
    } else if (const auto* individual = std::get_if<IndividualTestResult>(&test.outcome)) {
      fuzz::check(std::isfinite(individual->observedRatio), "observed ratio not finite");
      fuzz::check(individual->tailCount >= 0 && individual->tailCount <= r, "tail count out of range");
      fuzz::check(isShare(individual->power, r), "power not a share of R");
      fuzz::check(individual->markers >= 0, "negative markers");
      const char* stars = individual->tailCount < r / 100 ? "**" : individual->tailCount < r / 20 ? "*" : "";
      fuzz::check(individual->stars == stars, "stars disagree with the tail count");
    } else {
      const auto& failure = std::get<DrawFailure>(test.outcome);
      fuzz::check(failure.randomNum >= 0.0 && failure.randomNum < 1.0, "failed draw's number out of range");
      fuzz::check(failure.alleles >= 0 && failure.lastCount >= 0, "failed draw's counts out of range");
    }
  }
}

void checkMessage(const std::string& error) {
  fuzz::check(!error.empty(), "refused without a message");
  fuzz::check(error.find('\n') == std::string::npos, "a message of more than one line");
  fuzz::check(error.find(kPartName) != std::string::npos, "a message that does not name the part");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::pinArtifactPrefix(argc, argv);
  static SmallRun run = makeSmallRun();
  smallRun = &run;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  if (size == 0 || size > kMaxInputBytes) return -1;
  const std::vector<std::uint8_t> file =
      bytes[0] % 2 == 1 ? std::vector<std::uint8_t>(bytes + 1, bytes + size) : withGoodChecksum(bytes + 1, size - 1);
  std::string error;
  const std::optional<PartialFile> part = decodePartialFile(file, kPartName, error);
  if (!part) {
    checkMessage(error);
    return 0;
  }
  checkRead(*part);
  const std::vector<std::uint8_t> again = encodePartialFile(*part);
  const std::optional<PartialFile> reread = decodePartialFile(again, kPartName, error);
  fuzz::check(reread.has_value(), "a part read does not read back once written");
  fuzz::check(encodePartialFile(*reread) == again, "a part read back does not write the same bytes");

  // The merge's checks against the small run: the header, then, for a part that
  // claims to be the run's only shard or one of several, its tests.
  const std::vector<NamedHeader> headers = {{kPartName, part->header}};
  const std::optional<std::string> wrongHeader = checkPartHeaders(smallRun->merge, headers);
  if (wrongHeader && wrongHeader->find("missing") == std::string::npos) {
    checkMessage(*wrongHeader);
    return 0;
  }
  const ShardPlan plan = planShards(smallRun->costs, part->header.shards);
  const std::optional<std::string> wrongTests =
      checkPartTests(plan, smallRun->expected, {kPartName}, std::vector<PartialFile>{*part});
  if (wrongTests) {
    checkMessage(*wrongTests);
    return 0;
  }
  // What the merge relies on once the checks pass: every result at a test of its
  // kind and markers, the failed draw last.
  for (std::size_t t = 0; t < part->tests.size(); ++t) {
    const ShardTestResult& test = part->tests[t];
    fuzz::check(test.index >= 0 && static_cast<std::uint64_t>(test.index) < smallRun->merge.scheduledTests,
                "a result beyond the schedule");
    const ExpectedTest& expected = smallRun->expected[static_cast<std::size_t>(test.index)];
    if (const auto* individual = std::get_if<IndividualTestResult>(&test.outcome)) {
      fuzz::check(!expected.pair && individual->markers == expected.markers, "an individual result that does not fit");
    } else if (std::holds_alternative<PairTestResult>(test.outcome)) {
      fuzz::check(expected.pair, "a pair result at an individual test");
    } else {
      fuzz::check(t + 1 == part->tests.size(), "a failed draw before the last result");
    }
  }
  return 0;
}
