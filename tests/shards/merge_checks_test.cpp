// The merge's checks: the parts must come from this run's data, answers, seed,
// streams and program, cut into the same N shards, each shard there once, each
// holding the tests the plan gives it.
#include "shards/merge_checks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/test_files.h"

namespace ostrel {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::writeFile;

// Builds the parts of one small run, writes them as files, alters them or the list of names case
// by case, and checks what the merge says. thisRun() describes the run that merges, and partOf()
// makes parts to match it from the same cost list, so a refusal comes from the case's own change.
// The cases that may go on continue from readMergeParts() to checkPartTests() and
// resultsInScheduleOrder(). Later tests call the checks on parts held in memory. The number of
// scheduled tests given here must equal the length of the cost list below.
MergeRun thisRun() {
  MergeRun run;
  run.programVersion = "1.0.0";
  run.dataFingerprint = "md5:900150983cd24fb0d6963f7d28e17f72";
  run.answers = PartAnswers{3, 1000, 0.05, 20, false, "first try"};
  run.seed = 23;
  run.streams = StreamKind::independent;
  run.scheduledTests = 13;
  return run;
}

// The run's schedule: pair tests cost 6 numbers, individual tests over 4 markers 9.
const std::vector<std::uint64_t> kCosts = {6, 6, 6, 9, 9, 9, 9, 9, 9, 9, 9, 6, 6};

// Derives the kind and marker count of each scheduled test from its cost: 6 gives {true, 0}, a
// pair test with no markers to compare, and 9 gives {false, 4}, an individual test over 4 markers.
std::vector<ExpectedTest> expectedTests() {
  std::vector<ExpectedTest> expected;
  for (const std::uint64_t cost : kCosts) expected.push_back({cost == 6, cost == 6 ? 0 : 4});
  return expected;
}

// Shard `shard` of `shards` of this run, with a result for each of its tests.
PartialFile partOf(std::int32_t shard, std::int32_t shards) {
  const MergeRun run = thisRun();
  PartialFile part;
  part.header =
      PartialHeader{run.programVersion, run.dataFingerprint, run.answers, run.seed, run.streams, shard, shards};
  for (const std::int64_t index : testsOfShard(planShards(kCosts, shards), shard)) {
    if (kCosts[static_cast<std::size_t>(index)] == 6) {
      part.tests.push_back({index, PairTestResult{0.5, 0.25, -1.5, -2.5}});
    } else {
      // These values must satisfy the reader, since the parts go through files: a power has to be
      // a share of the 1000 replications (0.875 is 875 of them), and a tail count of 600 earns no
      // stars, hence the empty text.
      part.tests.push_back({index, IndividualTestResult{-3.25, 600, 0.875, 4, ""}});
    }
  }
  return part;
}

// The four parts of a run written as DIR/parts/K.part; `change` alters them first.
struct MergeCase {
  std::string name;
  // Runs on the parts before they are written, so the files keep a matching checksum and get as
  // far as the check under test; null leaves the parts alone.
  std::function<void(std::vector<PartialFile>&)> change;
  std::function<void(const fs::path&)> damage;  // alters the files written
  std::vector<std::string> given;               // the parts named on the command line
  std::string message;                          // "" when the merge may go on; '@' is the folder
};

class MergeParts : public ::testing::TestWithParam<MergeCase> {};

// `change` must act before the parts are written and `damage` after: the first gives intact files
// that say something else, the second alters the files on disk or adds one.
TEST_P(MergeParts, AreRefusedWithAMessageThatNamesThePartOrTheShard) {
  const MergeCase& c = GetParam();
  TempDir dir;
  fs::create_directory(dir / "parts");
  std::vector<PartialFile> parts;
  for (std::int32_t shard = 1; shard <= 4; ++shard) parts.push_back(partOf(shard, 4));
  if (c.change) c.change(parts);
  for (std::size_t p = 0; p < parts.size(); ++p) {
    // A file is named by its place in the vector, not by the shard in its header: the OtherN case
    // puts shard 2 of 8 at parts[2], and it is still written as 3.part.
    ASSERT_EQ(writePartialFile((dir / "parts" / (std::to_string(p + 1) + ".part")).string(), parts[p]), std::nullopt);
  }
  if (c.damage) c.damage(dir.path());

  std::vector<std::string> names;
  for (const std::string& name : c.given) names.push_back((dir / name).string());
  std::string error;
  const std::optional<std::vector<PartialFile>> read = readMergeParts(thisRun(), names, error);
  if (c.message.empty()) {
    ASSERT_TRUE(read.has_value()) << error;
    EXPECT_EQ(checkPartTests(planShards(kCosts, 4), expectedTests(), names, *read), std::nullopt);
    std::vector<std::int64_t> indices;
    // The names may be given as 3, 1, 4, 2, yet the merged results must run from 0 to 12, each
    // index there once and none missing.
    for (const ShardTestResult& test : resultsInScheduleOrder(*read)) indices.push_back(test.index);
    EXPECT_EQ(indices, (std::vector<std::int64_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
  } else {
    EXPECT_FALSE(read.has_value());
    std::string expected;  // '@' stands for the test's folder
    // Appending an empty path adds the trailing separator, so '@parts/2.part' becomes the folder,
    // a separator and parts/2.part, just as `dir / name` formed the name passed in.
    for (const char ch : c.message) expected += ch == '@' ? (dir.path() / "").string() : std::string(1, ch);
    EXPECT_EQ(error, expected);
  }
}

const std::vector<std::string> kAllParts = {"parts/1.part", "parts/2.part", "parts/3.part", "parts/4.part"};

// The whole message is compared, so these rows also fix the wording and the number format: an
// alpha one step above 0.05 is printed as 0.05000000000000001, with enough digits to tell the two
// apart. In OtherN the wrong number of shards is reported ahead of the repeated shard 2 and the
// missing shard 3.
INSTANTIATE_TEST_SUITE_P(
    MergeFaults, MergeParts,
    ::testing::Values(
        MergeCase{"AllFourInAnyOrder",
                  nullptr,
                  nullptr,
                  {"parts/3.part", "parts/1.part", "parts/4.part", "parts/2.part"},
                  ""},
        MergeCase{"OneMissing",
                  nullptr,
                  nullptr,
                  {"parts/1.part", "parts/2.part", "parts/4.part"},
                  "shard 3 of 4 is missing"},
        MergeCase{"TwoMissing", nullptr, nullptr, {"parts/4.part", "parts/1.part"}, "shards 2 and 3 of 4 are missing"},
        MergeCase{"NoneGiven", nullptr, nullptr, {}, "no partial files to merge"},
        MergeCase{"Repeated",
                  nullptr,
                  nullptr,
                  {"parts/1.part", "parts/2.part", "parts/3.part", "parts/2.part"},
                  "@parts/2.part repeats shard 2 of 4 of @parts/2.part"},
        MergeCase{"RepeatedUnderAnotherName",
                  nullptr,
                  [](const fs::path& dir) { fs::copy_file(dir / "parts/3.part", dir / "parts/3-again.part"); },
                  {"parts/1.part", "parts/2.part", "parts/3.part", "parts/4.part", "parts/3-again.part"},
                  "@parts/3-again.part repeats shard 3 of 4 of @parts/3.part"},
        MergeCase{"OtherData",
                  [](auto& parts) { parts[2].header.dataFingerprint = "md5:0cc175b9c0f1b6a831c399e269772661"; },
                  nullptr, kAllParts, "@parts/3.part was made from other data"},
        MergeCase{"OtherReplications", [](auto& parts) { parts[2].header.answers.replications = 10000; }, nullptr,
                  kAllParts, "@parts/3.part was made with other answers (replications 10000, not 1000)"},
        MergeCase{"OtherGenerations", [](auto& parts) { parts[1].header.answers.generationClasses = 1; }, nullptr,
                  kAllParts, "@parts/2.part was made with other answers (generations 0, not 2)"},
        MergeCase{"OtherAlpha",
                  [](auto& parts) {
                    // Alpha and its divisor go together: 1 / 0.01 is 100, as 1 / 0.05 is 20 in
                    // thisRun(). Both then differ from the run, but the message is expected to
                    // name alpha alone.
                    parts[3].header.answers.alpha = 0.01;
                    parts[3].header.answers.alphaDivisor = 100;
                  },
                  nullptr, kAllParts, "@parts/4.part was made with other answers (alpha 0.01, not 0.05)"},
        MergeCase{"AlphaOffByOneBit", [](auto& parts) { parts[3].header.answers.alpha = std::nextafter(0.05, 1.0); },
                  nullptr, kAllParts,
                  "@parts/4.part was made with other answers (alpha 0.05000000000000001, not 0.05)"},
        MergeCase{"DataListed", [](auto& parts) { parts[0].header.answers.listData = true; }, nullptr, kAllParts,
                  "@parts/1.part was made with other answers (the data listed)"},
        MergeCase{"OtherComment", [](auto& parts) { parts[0].header.answers.comment = "second try"; }, nullptr,
                  kAllParts, "@parts/1.part was made with other answers (comment 'second try', not 'first try')"},
        MergeCase{"OtherSeed", [](auto& parts) { parts[2].header.seed = 7; }, nullptr, kAllParts,
                  "@parts/3.part was made with seed 7, not 23"},
        MergeCase{"ExactStreams", [](auto& parts) { parts[2].header.streams = StreamKind::exact; }, nullptr, kAllParts,
                  "@parts/3.part was made with exact random streams, not independent"},
        MergeCase{"OtherProgram", [](auto& parts) { parts[2].header.programVersion = "0.9.0"; }, nullptr, kAllParts,
                  "@parts/3.part was made by ostrel 0.9.0, not 1.0.0"},
        MergeCase{"OtherN", [](auto& parts) { parts[2] = partOf(2, 8); }, nullptr, kAllParts,
                  "@parts/3.part is shard 2 of 8, not of 4"},
        MergeCase{
            "Damaged", nullptr,
            [](const fs::path& dir) { fs::resize_file(dir / "parts/2.part", fs::file_size(dir / "parts/2.part") - 1); },
            kAllParts, "@parts/2.part is damaged or truncated: its checksum does not match its contents"},
        MergeCase{"LargerThanAnyPartOfTheRun", nullptr,
                  [](const fs::path& dir) {
                    // Adding as many zero bytes as the limit itself puts the file over it,
                    // whatever the part's own size. The size has to be checked before the
                    // checksum, which these extra bytes also spoil, or the message would speak of
                    // damage. The 13 is the run's number of scheduled tests.
                    writeFile(dir / "parts/2.part",
                              testing::readFile(dir / "parts/2.part") + std::string(largestPartBytes(13), '\0'));
                  },
                  kAllParts, "@parts/2.part is larger than a partial file of this run can be (at most 78848 bytes)"},
        MergeCase{"Foreign", nullptr,
                  [](const fs::path& dir) { writeFile(dir / "parts/2.part", "N01 north Mic1 120 124\n"); }, kAllParts,
                  "@parts/2.part is not an ostrel partial file"}),
    [](const ::testing::TestParamInfo<MergeCase>& test) { return test.param.name; });

// Works on headers alone, without files. With shards 1 and 9 of 16 given, 14 are missing: 2 to 6
// are named, and the 9 more are 7, 8 and 10 to 16.
TEST(MergeParts, NameAtMostFiveMissingShards) {
  const MergeRun run = thisRun();
  std::vector<NamedHeader> parts{{"parts/1.part", partOf(1, 16).header}, {"parts/9.part", partOf(9, 16).header}};
  EXPECT_EQ(checkPartHeaders(run, parts), "shards 2, 3, 4, 5, 6 and 9 more of 16 are missing");
  parts.resize(1);
  for (std::int32_t shard = 2; shard <= 16; ++shard) {
    if (shard != 7) parts.push_back({"p", partOf(shard, 16).header});
  }
  EXPECT_EQ(checkPartHeaders(run, parts), "shard 7 of 16 is missing");
}

TEST(MergeParts, MustHoldTheTestsThePlanGivesTheirShard) {
  const ShardPlan plan = planShards(kCosts, 4);
  const std::vector<ExpectedTest> expected = expectedTests();
  const std::vector<std::string> names = {"parts/1.part", "parts/2.part", "parts/3.part", "parts/4.part"};
  std::vector<PartialFile> parts;
  for (std::int32_t shard = 1; shard <= 4; ++shard) parts.push_back(partOf(shard, 4));
  ASSERT_EQ(checkPartTests(plan, expected, names, parts), std::nullopt);
  // Three or more tests are needed for the cut to two further down to leave some of the shard's
  // tests out, and for a failure at the front to have results after it.
  ASSERT_GE(parts[1].tests.size(), 3u);

  std::vector<PartialFile> lacking = parts;
  lacking[1].tests.pop_back();
  EXPECT_EQ(checkPartTests(plan, expected, names, lacking), "parts/2.part does not hold the tests of shard 2 of 4");

  std::vector<PartialFile> foreignTest = parts;
  // Keeps the number of tests right and makes one index wrong, since it belongs to shard 3;
  // counting the entries would not be enough to notice it.
  foreignTest[1].tests.back().index = parts[2].tests.front().index;
  EXPECT_EQ(checkPartTests(plan, expected, names, foreignTest), "parts/2.part does not hold the tests of shard 2 of 4");

  // A shard that stopped at a failed draw holds the tests up to it and no further.
  std::vector<PartialFile> stopped = parts;
  stopped[1].tests.resize(2);
  // With a failure as its last entry the part may end early: one result, then the failed draw, and
  // the remaining tests of the shard are not asked for.
  stopped[1].tests.back().outcome = DrawFailure{};
  EXPECT_EQ(checkPartTests(plan, expected, names, stopped), std::nullopt);
  std::vector<PartialFile> failedInside = parts;
  failedInside[1].tests.front().outcome = DrawFailure{};
  EXPECT_EQ(checkPartTests(plan, expected, names, failedInside),
            "parts/2.part does not hold the tests of shard 2 of 4");
}

// Results of the right indices must still fit the tests the run's schedule has there.
TEST(MergeParts, MustHoldResultsOfTheKindAndMarkersOfEachTest) {
  const ShardPlan plan = planShards(kCosts, 4);
  const std::vector<std::string> names = {"parts/1.part", "parts/2.part", "parts/3.part", "parts/4.part"};
  std::vector<PartialFile> parts;
  for (std::int32_t shard = 1; shard <= 4; ++shard) parts.push_back(partOf(shard, 4));
  // Test 3 is an individual test, test 0 a pair test.
  const auto place = [&](std::int64_t index) {
    for (std::size_t p = 0; p < parts.size(); ++p) {
      for (std::size_t t = 0; t < parts[p].tests.size(); ++t) {
        if (parts[p].tests[t].index == index) return std::pair{p, t};
      }
    }
    // Both returns have to deduce the same pair of std::size_t, hence the typed zeros. This is
    // reached only for an index no part holds; 0 and 3 are in the schedule and so are found.
    return std::pair{std::size_t{0}, std::size_t{0}};
  };
  const auto [pairPart, pairAt] = place(0);
  const auto [individualPart, individualAt] = place(3);
  const std::string pairAtName = "'tests[" + std::to_string(pairAt) + "]'";
  const std::string individualAtName = "'tests[" + std::to_string(individualAt) + "]'";

  std::vector<PartialFile> individualForPair = parts;
  // Only the outcome is replaced. The index stays right, so the check of indices passes and the
  // kind of result is what fails.
  individualForPair[pairPart].tests[pairAt].outcome = IndividualTestResult{-3.25, 600, 0.875, 4, ""};
  EXPECT_EQ(checkPartTests(plan, expectedTests(), names, individualForPair),
            names[pairPart] + " has at " + pairAtName + " the results of an individual test for test 0, a pair test");

  std::vector<PartialFile> pairForIndividual = parts;
  pairForIndividual[individualPart].tests[individualAt].outcome = PairTestResult{0.5, 0.25, -1.5, -2.5};
  EXPECT_EQ(checkPartTests(plan, expectedTests(), names, pairForIndividual),
            names[individualPart] + " has at " + individualAtName +
                " the results of a pair test for test 3, an individual test");

  std::vector<PartialFile> otherMarkers = parts;
  std::get<IndividualTestResult>(otherMarkers[individualPart].tests[individualAt].outcome).markers = 5;
  EXPECT_EQ(
      checkPartTests(plan, expectedTests(), names, otherMarkers),
      names[individualPart] + " has at " + individualAtName + " a test over 5 markers for test 3, which runs over 4");

  // A failed draw stands for a test of either kind.
  std::vector<PartialFile> failed = parts;
  // The list is cut just after the individual test, because a failed draw has to be the last entry
  // of its part.
  failed[individualPart].tests.resize(individualAt + 1);
  failed[individualPart].tests.back().outcome = DrawFailure{};
  EXPECT_EQ(checkPartTests(plan, expectedTests(), names, failed), std::nullopt);
}

}  // namespace
}  // namespace ostrel
