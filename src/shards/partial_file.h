#pragma once
// The partial file: what one shard of a run computed, and everything the merge
// needs to check that the shards belong together. Nothing in it depends on the
// machine that wrote it. The layout (CBOR) is described in docs/partial-file.md.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "model/genotype_simulation.h"

namespace ostrel {

inline constexpr const char* kPartialFormatName = "ostrel-partial";
inline constexpr std::int32_t kPartialFormatVersion = 2;

// How the run drew its random numbers.
enum class StreamKind { exact, independent };

// The answers of the run that shape the results and the report, as a part records them.
struct PartAnswers {
  std::int32_t generationClasses = 1;  // generations in the past + 1
  std::int32_t replications = 100;
  double alpha = 0.05;
  std::int32_t alphaDivisor = 20;  // 1/alpha cut to a whole number
  bool listData = false;
  std::string comment;
};

// Everything of a run a partial file must share with the other shards of its run.
struct PartialHeader {
  std::string programVersion;   // "1.0.0": another engine may give other numbers
  std::string dataFingerprint;  // shards/data_fingerprint.h
  PartAnswers answers;
  std::int64_t seed = 23;
  StreamKind streams = StreamKind::independent;
  std::int32_t shard = 1;   // K
  std::int32_t shards = 1;  // N
};

// The results of a pair test: the powers and the critical values they were read at.
struct PairTestResult {
  double purePower = 1.0;
  double mixturePower = 1.0;
  double pureCritical = 0.0;
  double mixtureCritical = 0.0;
};

// The results of an individual test. Alpha is tailCount / replications.
struct IndividualTestResult {
  double observedRatio = 0.0;
  std::int64_t tailCount = 0;  // simulated members at or below the observed ratio
  double power = 1.0;          // Power*
  std::int32_t markers = 0;
  std::string stars;  // "", "*" or "**"
};

// One test of the shard: its index in the run's schedule and its results, or the
// draw that found no genotype and ended it.
struct ShardTestResult {
  std::int64_t index = 0;
  std::variant<PairTestResult, IndividualTestResult, DrawFailure> outcome;
};

struct PartialFile {
  PartialHeader header;
  std::vector<ShardTestResult> tests;  // in increasing index
};

// The bytes of the file.
std::vector<std::uint8_t> encodePartialFile(const PartialFile& partial);

// Reads the bytes back, checking the checksum before anything else, then the
// bounds of the CBOR before it is built, then every field and its range (finite
// ratios, powers a share of the replications, tail counts 0 ... R, stars that
// agree with them, shards 1 ... N): nothing when anything is wrong, with `error`
// naming `fileName` and what is wrong ("parts/3.part is damaged or truncated",
// "parts/3.part lacks the field 'tests[4].individual.markers'"). No exception
// leaves it.
std::optional<PartialFile> decodePartialFile(const std::vector<std::uint8_t>& bytes, const std::string& fileName,
                                             std::string& error);

// Writes the file under a temporary name beside `path`, renamed into place only
// when complete. The error message, if any, names the file.
std::optional<std::string> writePartialFile(const std::string& path, const PartialFile& partial);

// The most bytes a part of a run with this many tests in its schedule may take,
// far above what it does take.
std::uint64_t largestPartBytes(std::uint64_t scheduledTests);

// Reads and decodes the file at `path`, refusing it unread beyond `largestSize`
// bytes; `error` names the file.
std::optional<PartialFile> readPartialFile(const std::string& path, std::uint64_t largestSize, std::string& error);

const char* streamKindName(StreamKind kind);

}  // namespace ostrel
