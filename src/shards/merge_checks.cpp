/*
 * Decides whether a set of partial files forms the run that a merge describes, and gathers their
 * results. readMergeParts loads the files and passes their headers to checkPartHeaders, which
 * compares them with the run and with each other. checkPartTests then holds the tests of each part
 * against the plan and the schedule, and resultsInScheduleOrder joins them. The order matters,
 * because the later steps subscript by shard and test numbers that the earlier ones have checked.
 */
#include "shards/merge_checks.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <variant>

#include "util/number_text.h"

namespace ostrel {
namespace {

std::string text(std::int64_t value) { return std::to_string(value); }

// The first answer in which `part` differs from `run`, as "name part-value, not run-value".
std::optional<std::string> otherAnswer(const PartAnswers& part, const PartAnswers& run) {
  if (part.generationClasses != run.generationClasses) {
    // The message gives generations, one less than the stored classes: 11 against 21 reads
    // "generations 10, not 20".
    return "generations " + text(part.generationClasses - 1) + ", not " + text(run.generationClasses - 1);
  }
  if (part.replications != run.replications) {
    return "replications " + text(part.replications) + ", not " + text(run.replications);
  }
  // Bit for bit: two levels that print alike can still differ.
  if (std::bit_cast<std::uint64_t>(part.alpha) != std::bit_cast<std::uint64_t>(run.alpha) ||
      part.alphaDivisor != run.alphaDivisor) {
    return "alpha " + shortestText(part.alpha) + ", not " + shortestText(run.alpha);
  }
  if (part.listData != run.listData) {
    return std::string(part.listData ? "the data listed" : "the data not listed");
  }
  if (part.comment != run.comment) return "comment '" + part.comment + "', not '" + run.comment + "'";
  return std::nullopt;
}

std::string shardList(const std::vector<std::int32_t>& shards) {
  constexpr std::size_t kNamed = 5;
  std::string list;
  const std::size_t named = std::min(shards.size(), kNamed);
  for (std::size_t i = 0; i < named; ++i) {
    // The word "and" precedes the last number only when the whole list is named: 2, 4, 7 gives "2,
    // 4 and 7", while seven shards give "1, 2, 3, 4, 5 and 2 more".
    if (i > 0) list += i + 1 == named && shards.size() <= kNamed ? " and " : ", ";
    list += text(shards[i]);
  }
  if (shards.size() > kNamed) list += " and " + text(static_cast<std::int64_t>(shards.size() - kNamed)) + " more";
  return list;
}

}  // namespace

std::optional<std::string> checkPartHeaders(const MergeRun& run, const std::vector<NamedHeader>& parts) {
  if (parts.empty()) return std::string("no partial files to merge");
  const std::int32_t shards = parts.front().header.shards;
  // Subscripted by shard number from 1 to N, so slot 0 stays unused. This relies on readHeader
  // having refused shard counts below 1.
  std::vector<const NamedHeader*> holder(static_cast<std::size_t>(shards) + 1, nullptr);
  for (const NamedHeader& part : parts) {
    const PartialHeader& header = part.header;
    const std::string& name = part.fileName;
    if (header.dataFingerprint != run.dataFingerprint) return name + " was made from other data";
    if (auto answer = otherAnswer(header.answers, run.answers))
      return name + " was made with other answers (" + *answer + ")";
    if (header.seed != run.seed) return name + " was made with seed " + text(header.seed) + ", not " + text(run.seed);
    if (header.streams != run.streams) {
      return name + " was made with " + streamKindName(header.streams) + " random streams, not " +
             streamKindName(run.streams);
    }
    if (header.programVersion != run.programVersion) {
      return name + " was made by ostrel " + header.programVersion + ", not " + run.programVersion;
    }
    // Must precede the subscript below: the reader only keeps a shard number within its own part's
    // N, and equal N puts it within `holder` too.
    if (header.shards != shards) {
      return name + " is shard " + text(header.shard) + " of " + text(header.shards) + ", not of " + text(shards);
    }
    // A reference to the slot itself, so the assignment to `first` at the end of the loop records
    // which part holds the shard.
    const NamedHeader*& first = holder[static_cast<std::size_t>(header.shard)];
    if (first != nullptr) {
      return name + " repeats shard " + text(header.shard) + " of " + text(shards) + " of " + first->fileName;
    }
    first = &part;
  }
  std::vector<std::int32_t> missing;
  for (std::int32_t shard = 1; shard <= shards; ++shard) {
    if (holder[static_cast<std::size_t>(shard)] == nullptr) missing.push_back(shard);
  }
  if (missing.size() == 1) return "shard " + text(missing.front()) + " of " + text(shards) + " is missing";
  if (!missing.empty()) return "shards " + shardList(missing) + " of " + text(shards) + " are missing";
  return std::nullopt;
}

std::optional<std::string> checkPartTests(const ShardPlan& plan, const std::vector<ExpectedTest>& expected,
                                          const std::vector<std::string>& fileNames,
                                          const std::vector<PartialFile>& parts) {
  const std::vector<std::vector<std::int64_t>> byShard = testsByShard(plan);
  for (std::size_t p = 0; p < parts.size(); ++p) {
    const PartialHeader& header = parts[p].header;
    const std::string notItsTests =
        fileNames[p] + " does not hold the tests of shard " + text(header.shard) + " of " + text(plan.shards);
    // Keeps the subscript of `byShard` in range, since the shard number is at most the part's own
    // N.
    if (header.shards != plan.shards) return notItsTests;
    const std::vector<std::int64_t>& planned = byShard[static_cast<std::size_t>(header.shard - 1)];
    const std::vector<ShardTestResult>& tests = parts[p].tests;
    // All the shard's tests, or those up to its first failed draw, where it stopped.
    const bool stopped = !tests.empty() && std::holds_alternative<DrawFailure>(tests.back().outcome);
    // A shard planned for tests 2, 5 and 9 may hold just 2 and 5 if 5 is a failed draw; without a
    // failure it must hold all three.
    bool same = stopped ? tests.size() <= planned.size() : tests.size() == planned.size();
    // Indices must match the plan position by position, and a failed draw is accepted only in the
    // last place.
    for (std::size_t t = 0; same && t < tests.size(); ++t) {
      same = tests[t].index == planned[t] &&
             (t + 1 == tests.size() || !std::holds_alternative<DrawFailure>(tests[t].outcome));
    }
    if (!same) return notItsTests;
    for (std::size_t t = 0; t < tests.size(); ++t) {
      const auto index = static_cast<std::size_t>(tests[t].index);
      // Checked before `expected` is subscripted, in case the plan covers more tests than that
      // list does.
      if (index >= expected.size()) return notItsTests;
      const ExpectedTest& test = expected[index];
      const std::string at = "'tests[" + text(static_cast<std::int64_t>(t)) + "]'";
      const auto* individual = std::get_if<IndividualTestResult>(&tests[t].outcome);
      // A failed draw is neither kind of result, so it passes this check and the marker check for
      // both kinds of test.
      if ((test.pair && individual != nullptr) ||
          (!test.pair && std::holds_alternative<PairTestResult>(tests[t].outcome))) {
        return fileNames[p] + " has at " + at + " the results of " + (test.pair ? "an individual" : "a pair") +
               " test for test " + text(tests[t].index) + ", " + (test.pair ? "a pair" : "an individual") + " test";
      }
      if (individual != nullptr && individual->markers != test.markers) {
        return fileNames[p] + " has at " + at + " a test over " + text(individual->markers) + " markers for test " +
               text(tests[t].index) + ", which runs over " + text(test.markers);
      }
    }
  }
  return std::nullopt;
}

std::optional<std::vector<PartialFile>> readMergeParts(const MergeRun& run, const std::vector<std::string>& fileNames,
                                                       std::string& error) {
  std::vector<PartialFile> parts;
  std::vector<NamedHeader> headers;
  parts.reserve(fileNames.size());
  for (const std::string& name : fileNames) {
    // The headers are compared only after every file has been read, so a damaged fifth file is
    // reported ahead of a wrong seed in the first.
    std::optional<PartialFile> part = readPartialFile(name, largestPartBytes(run.scheduledTests), error);
    if (!part) return std::nullopt;
    // Copies the header before the move on the next line empties the part.
    headers.push_back(NamedHeader{name, part->header});
    parts.push_back(std::move(*part));
  }
  if (auto failed = checkPartHeaders(run, headers)) {
    error = *failed;
    return std::nullopt;
  }
  // The parts keep the order of `fileNames`, which checkPartTests needs because it pairs the two
  // by position.
  return parts;
}

std::vector<ShardTestResult> resultsInScheduleOrder(const std::vector<PartialFile>& parts) {
  std::vector<ShardTestResult> results;
  for (const PartialFile& part : parts) results.insert(results.end(), part.tests.begin(), part.tests.end());
  // Each part is in increasing order by itself, but the parts can interleave: indices 0, 3 and 1,
  // 2 become 0, 1, 2, 3.
  std::sort(results.begin(), results.end(),
            [](const ShardTestResult& a, const ShardTestResult& b) { return a.index < b.index; });
  return results;
}

}  // namespace ostrel
