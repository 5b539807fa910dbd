// Whole runs cut into shards and merged, by the built program: the merge writes
// the report, tables and page of a single run with the same answers, byte for
// byte, for any N; a missing, repeated, foreign or damaged part ends it with
// status 1, a message naming it, and nothing written. The Snakemake workflow
// does the same through its rules. These tests skip themselves while the
// program has no shard options, and the workflow test where snakemake is absent.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <variant>
#include <vector>

#include "shards/crafted_parts.h"
#include "shards/partial_file.h"
#include "support/program_run.h"
#include "support/test_files.h"

namespace ostrel {
namespace {

namespace fs = std::filesystem;
using testing::ostrelExecutable;
using testing::ProgramRun;
using testing::readFile;
using testing::runCommand;
using testing::runProgram;
using testing::TempDir;
using testing::writeFile;

// Both option names must occur in what --help prints to the console. The exit status is not looked
// at, so a program that cannot print its help counts as having no shards. Nothing is cached: each
// call starts the program again.
bool programHasShards() {
  TempDir work;
  const ProgramRun help = runProgram(ostrelExecutable(), {"--help"}, work.path(), "");
  return help.console.find("--shard") != std::string::npos && help.console.find("--merge") != std::string::npos;
}

// The data file of a case: the project's sample, or a shared data set (empty when absent).
fs::path dataFile(const std::string& name) {
  if (name == "sample") return testing::testSourceDir().parent_path() / "examples" / "sample.txt";
  // An empty path stands for an absent shared folder, and callers skip on it. If the folder is
  // there but lacks the file, the path is not empty, so fs::copy_file throws and the test fails
  // instead of skipping.
  const fs::path shared = testing::sharedDataDir();
  return shared.empty() ? fs::path() : shared / (name + ".txt");
}

// The page without the one element that differs between two runs (the time taken).
std::string pageWithoutRunTime(const fs::path& page) {
  std::string text = readFile(page);
  const std::size_t from = text.find("id=\"run-time\"");
  // Cuts from the id attribute up to the next '<': the rest of the opening tag and the text after
  // it, such as id="run-time">1.2 s, while the closing tag stays. A page without that id is
  // returned whole, and if no '<' follows, erase stops at the end of the text.
  if (from != std::string::npos) text.erase(from, text.find('<', from) - from);
  return text;
}

// Every table of a folder but run.json, which records the time and threads of its run,
// and hidden files (Snakemake leaves its time stamp in folders it asked for).
std::string tablesOf(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name != "run.json" && name.front() != '.') names.push_back(name);
  }
  // A directory iterator gives entries in no fixed order, so without the sort two equal folders
  // could give different strings.
  std::sort(names.begin(), names.end());
  std::string all;
  // The name goes in ahead of the contents, so a table that is missing, added or renamed makes the
  // strings differ, not just one whose contents changed.
  for (const std::string& name : names) all += "== " + name + "\n" + readFile(folder / name);
  return all;
}

// Shared by the single run, the shards and the merge, since their outputs can be compared only
// when the answers and the seed agree. The workflow test repeats these values in its config.yaml,
// so a change here must be made there too. The data file is left out because each caller puts it
// last.
const std::vector<std::string> kAnswers = {"--streams", "independent", "-q", "-g",     "1",      "-r", "200",
                                           "-a",        "0.05",        "-c", "shards", "--seed", "23"};

// The first list is taken by value, so kAnswers itself stays unchanged from one run to the next.
std::vector<std::string> with(std::vector<std::string> arguments, const std::vector<std::string>& more) {
  arguments.insert(arguments.end(), more.begin(), more.end());
  return arguments;
}

// Runs the single run into single.txt, single-tables/ and single.html.
void runSingle(const fs::path& work) {
  // The relative names resolve against the work folder, which must already hold data.txt.
  const ProgramRun single = runProgram(
      ostrelExecutable(),
      with(kAnswers, {"-o", "single.txt", "--tables", "single-tables", "--html", "single.html", "data.txt"}), work, "");
  // ASSERT macros return from the function they stand in, which is why these helpers return void;
  // a failure here ends the helper, not the test that called it.
  ASSERT_EQ(single.exitStatus, 0) << single.errors;
}

// Runs the N shards into parts/K.part.
void runShards(const fs::path& work, int shards) {
  // The folder is made before the first shard runs, as the parts are written into it. Shards count
  // from 1, so with 4 shards the options run from 1/4 to 4/4.
  fs::create_directories(work / "parts");
  for (int k = 1; k <= shards; ++k) {
    const std::string part = "parts/" + std::to_string(k) + ".part";
    const ProgramRun run = runProgram(
        ostrelExecutable(),
        with(kAnswers, {"--shard", std::to_string(k) + "/" + std::to_string(shards), "--partial", part, "data.txt"}),
        work, "");
    ASSERT_EQ(run.exitStatus, 0) << part << ": " << run.errors;
    // The report belongs to the merge, so a shard that writes a part must leave the console empty.
    ASSERT_EQ(run.console, "");
  }
}

// Hands the run back unchecked, because the same command serves the tests that expect success and
// those that expect a refusal. The part names stand directly after --merge, in the order given,
// and the data file ends the command.
ProgramRun runMerge(const fs::path& work, const std::vector<std::string>& parts) {
  std::vector<std::string> arguments = kAnswers;
  arguments.push_back("--merge");
  arguments.insert(arguments.end(), parts.begin(), parts.end());
  return runProgram(
      ostrelExecutable(),
      with(arguments, {"-o", "merged.txt", "--tables", "merged-tables", "--html", "merged.html", "data.txt"}), work,
      "");
}

// The names must match those that runShards writes: 4 gives parts/1.part to parts/4.part.
std::vector<std::string> allParts(int shards) {
  std::vector<std::string> parts;
  for (int k = 1; k <= shards; ++k) parts.push_back("parts/" + std::to_string(k) + ".part");
  return parts;
}

struct MergeRunCase {
  std::string data;
  int shards;
};

class ShardedRun : public ::testing::TestWithParam<MergeRunCase> {};

// The single run and the merge write into the same folder under different names, so both sets of
// outputs can be compared at the end. The merge reads the same data.txt as the shards.
TEST_P(ShardedRun, MergedGivesTheReportTablesAndPageOfTheSingleRun) {
  if (!programHasShards()) GTEST_SKIP() << "ostrel has no --shard and --merge yet";
  const fs::path data = dataFile(GetParam().data);
  if (data.empty()) GTEST_SKIP() << "shared data sets absent";
  TempDir work;
  fs::copy_file(data, work / "data.txt");
  runSingle(work.path());
  runShards(work.path(), GetParam().shards);
  const ProgramRun merge = runMerge(work.path(), allParts(GetParam().shards));
  ASSERT_EQ(merge.exitStatus, 0) << merge.errors;
  EXPECT_EQ(merge.console, "");
  EXPECT_EQ(merge.errors, "");
  EXPECT_EQ(readFile(work / "merged.txt"), readFile(work / "single.txt"));
  EXPECT_EQ(tablesOf(work / "merged-tables"), tablesOf(work / "single-tables"));
  EXPECT_EQ(pageWithoutRunTime(work / "merged.html"), pageWithoutRunTime(work / "single.html"));
}

// One shard checks that a merge of a single part changes nothing.
INSTANTIATE_TEST_SUITE_P(DataAndShards, ShardedRun,
                         ::testing::Values(MergeRunCase{"sample", 1}, MergeRunCase{"sample", 2},
                                           MergeRunCase{"sample", 4}, MergeRunCase{"sample", 7},
                                           MergeRunCase{"hybridtoy", 1}, MergeRunCase{"hybridtoy", 2},
                                           MergeRunCase{"hybridtoy", 4}, MergeRunCase{"hybridtoy", 7},
                                           MergeRunCase{"nancycats", 4}, MergeRunCase{"nancycats", 7}),
                         [](const ::testing::TestParamInfo<MergeRunCase>& test) {
                           // GoogleTest wants unique names of letters, digits and underscores, so
                           // data and shard count are joined as in sample_4.
                           return test.param.data + "_" + std::to_string(test.param.shards);
                         });

// An empty setUp leaves the four parts as the shards wrote them, so the fault then lies in the
// list of parts alone. The message is given without the leading program name and the final
// newline, which the test adds.
struct BadMergeCase {
  std::string name;
  std::vector<std::string> parts;  // of the 4 shards of the run, in parts/
  std::string setUp;               // "other-data": parts/3.part made from other data; "damaged": cut short
  std::string message;
};

class ShardedRunRefused : public ::testing::TestWithParam<BadMergeCase> {};

// Starts from four good shards and then spoils at most one thing, so the refusal can be put down
// to that one fault.
TEST_P(ShardedRunRefused, WithStatusOneAMessageThatNamesThePartAndNothingWritten) {
  if (!programHasShards()) GTEST_SKIP() << "ostrel has no --shard and --merge yet";
  const BadMergeCase& c = GetParam();
  TempDir work;
  fs::copy_file(dataFile("sample"), work / "data.txt");
  runShards(work.path(), 4);
  if (c.setUp == "other-data") {
    // The added line changes the data while the answers stay the same, so the new parts/3.part is
    // a proper shard 3 of 4 that differs from its neighbours by its data. It overwrites the part
    // made from data.txt.
    writeFile(work / "other.txt", readFile(work / "data.txt") + "% one more line\n");
    const ProgramRun other =
        runProgram(ostrelExecutable(), with(kAnswers, {"--shard", "3/4", "--partial", "parts/3.part", "other.txt"}),
                   work.path(), "");
    ASSERT_EQ(other.exitStatus, 0) << other.errors;
  } else if (c.setUp == "damaged") {
    // Half of the bytes stay, and the expected message is about the checksum, not about a file of
    // another kind as in the Foreign case.
    fs::resize_file(work / "parts/2.part", fs::file_size(work / "parts/2.part") / 2);
  } else if (c.setUp == "foreign") {
    // The four real parts are all in the list as well, so the refusal is for the extra file and
    // not for a missing shard.
    fs::copy_file(work / "data.txt", work / "parts/5.part");
  }
  const ProgramRun merge = runMerge(work.path(), c.parts);
  EXPECT_EQ(merge.exitStatus, 1);
  // The whole error output is compared, so a second message or a warning would fail the test too.
  EXPECT_EQ(merge.errors, "ostrel: " + c.message + "\n");
  EXPECT_EQ(merge.console, "");
  EXPECT_FALSE(fs::exists(work / "merged.txt"));
  EXPECT_FALSE(fs::exists(work / "merged-tables"));
  EXPECT_FALSE(fs::exists(work / "merged.html"));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ShardedRunRefused,
    ::testing::Values(
        BadMergeCase{"Missing", {"parts/1.part", "parts/2.part", "parts/4.part"}, "", "shard 3 of 4 is missing"},
        BadMergeCase{"Repeated",
                     {"parts/1.part", "parts/2.part", "parts/3.part", "parts/4.part", "parts/2.part"},
                     "",
                     "parts/2.part repeats shard 2 of 4 of parts/2.part"},
        BadMergeCase{"OtherData", allParts(4), "other-data", "parts/3.part was made from other data"},
        BadMergeCase{"Damaged", allParts(4), "damaged",
                     "parts/2.part is damaged or truncated: its checksum does not match its contents"},
        BadMergeCase{"Foreign",
                     {"parts/1.part", "parts/2.part", "parts/3.part", "parts/4.part", "parts/5.part"},
                     "foreign",
                     "parts/5.part is not an ostrel partial file"}),
    [](const ::testing::TestParamInfo<BadMergeCase>& test) { return test.param.name; });

// Partial files crafted to crash the merge, each given first with three good parts of
// the run: status 1, the message, and nothing in the folder but what was there.
struct HostilePartCase {
  std::string name;
  // The bytes of bad.part, from the run's good parts (parts/K.part) and a part
  // of them holding an individual test.
  std::function<std::vector<std::uint8_t>(const PartialFile& withIndividualTest)> bytes;
  std::string message;
};

class HostilePart : public ::testing::TestWithParam<HostilePartCase> {};

// Building the string from iterators keeps zero bytes, where a C string would end at the first
// one.
void writeBytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  writeFile(path, std::string(bytes.begin(), bytes.end()));
}

// Reads the four parts back, takes out the first that holds an individual test, and lets the case
// build bad.part from it. The merge thus gets four files, three of them good.
TEST_P(HostilePart, IsRefusedWithStatusOneItsNameAndNothingLeftBehind) {
  const HostilePartCase& c = GetParam();
  TempDir work;
  fs::copy_file(dataFile("sample"), work / "data.txt");
  runShards(work.path(), 4);
  // The part of the run that holds an individual test is replaced by bad.part.
  std::vector<std::string> good;
  std::optional<PartialFile> individual;
  for (const std::string& name : allParts(4)) {
    std::string error;
    std::optional<PartialFile> part = readPartialFile((work / name).string(), 1 << 20, error);
    ASSERT_TRUE(part) << error;
    const bool hasIndividual = std::any_of(part->tests.begin(), part->tests.end(), [](const ShardTestResult& test) {
      return std::holds_alternative<IndividualTestResult>(test.outcome);
    });
    // Just the first such part is taken; later ones with individual tests stay among the good
    // parts. The decoded part is kept in memory, so its file can be removed.
    if (hasIndividual && !individual) {
      individual = std::move(part);
      fs::remove(work / name);
    } else {
      good.push_back(name);
    }
  }
  // Guards the dereference below, and the search in the ObservedRatioNaN case, which relies on an
  // individual test being there.
  ASSERT_TRUE(individual);
  writeBytes(work / "bad.part", c.bytes(*individual));
  // Taken after bad.part is written and before the merge starts, so any difference found later
  // comes from the merge.
  const auto before = testing::folderSnapshot(work.path());

  // Leaves out the -q, -a, -c and --seed of kAnswers, and the expected error is still the one
  // about bad.part alone.
  std::vector<std::string> arguments = {"--streams", "independent", "-g", "1", "-r", "200", "--merge", "bad.part"};
  arguments.insert(arguments.end(), good.begin(), good.end());
  for (const char* more : {"-o", "r.txt", "--tables", "T", "--html", "p.html", "data.txt"}) arguments.push_back(more);
  const ProgramRun merge = runProgram(ostrelExecutable(), arguments, work.path(), "");
  EXPECT_EQ(merge.exitStatus, 1);
  EXPECT_EQ(merge.errors, "ostrel: " + c.message + "\n");
  EXPECT_EQ(merge.console, "");
  EXPECT_EQ(testing::folderSnapshot(work.path()), before);
}

// The first three cases expect complaints about structure, not about the checksum, so their
// contents must get as far as the parser. The nesting of 5000 is far beyond the limit of 16
// levels, and the list declares 2^60 = 1152921504606846976 items with no byte after its header.
INSTANTIATE_TEST_SUITE_P(
    Crafted, HostilePart,
    ::testing::Values(
        HostilePartCase{"ListsThousandsDeep",
                        [](const PartialFile&) { return testing::partWithContent(testing::deepLists(5000)); },
                        "bad.part is not a well-formed partial file: its lists and maps nest deeper than 16 levels"},
        HostilePartCase{"MapsThousandsDeep",
                        [](const PartialFile&) { return testing::partWithContent(testing::deepMaps(5000)); },
                        "bad.part is not a well-formed partial file: its lists and maps nest deeper than 16 levels"},
        HostilePartCase{"ListOfTwoToTheSixtyItems",
                        [](const PartialFile&) { return testing::partWithContent(testing::hugeListHeader()); },
                        "bad.part is not a well-formed partial file: a list declares 1152921504606846976 items "
                        "where 0 bytes remain"},
        HostilePartCase{"ObservedRatioNaN",
                        [](const PartialFile& part) {
                          PartialFile bad = part;
                          // The loop has no end check; it stops because the test passes in a part
                          // known to hold an individual test. The index it finds is the one in the
                          // expected message, tests[3], so a change to the sample, the shard count
                          // or the plan can move it.
                          std::size_t at = 0;
                          while (!std::holds_alternative<IndividualTestResult>(bad.tests[at].outcome)) ++at;
                          std::get<IndividualTestResult>(bad.tests[at].outcome).observedRatio =
                              std::numeric_limits<double>::quiet_NaN();
                          // Encoding the changed copy again gives a complete part in which one
                          // value is wrong, so the refusal has to come from the check of that
                          // field.
                          return encodePartialFile(bad);
                        },
                        "bad.part has a field 'tests[3].individual.observedRatio' that is not finite"},
        HostilePartCase{"ListsThousandsDeepWithoutAChecksum",
                        [](const PartialFile&) {
                          // These bytes are put together without partWithContent or
                          // encodePartialFile. The lists nest deeper than in the first case,
                          // 100000 against 5000, yet the expected message says nothing of depth:
                          // the file must be turned down as not being a part at all.
                          std::vector<std::uint8_t> bytes = {0xd9, 0xd9, 0xf7};
                          const std::vector<std::uint8_t> deep = testing::deepLists(100000);
                          bytes.insert(bytes.end(), deep.begin(), deep.end());
                          return bytes;
                        },
                        "bad.part is not an ostrel partial file"}),
    [](const ::testing::TestParamInfo<HostilePartCase>& test) { return test.param.name; });

// A part records the version of the program that made it, the one --version prints.
TEST(ShardedRun, PartRecordsTheVersionTheProgramPrints) {
  TempDir work;
  fs::copy_file(dataFile("sample"), work / "data.txt");
  runShards(work.path(), 1);
  const ProgramRun version = runProgram(ostrelExecutable(), {"--version"}, work.path(), "");
  ASSERT_EQ(version.exitStatus, 0);
  std::string error;
  const std::optional<PartialFile> part = readPartialFile((work / "parts/1.part").string(), 1 << 20, error);
  ASSERT_TRUE(part) << error;
  // Without this check, a build that had lost its version could pass by giving "unknown" in both
  // places.
  EXPECT_NE(part->header.programVersion, "unknown");
  EXPECT_EQ("ostrel " + part->header.programVersion + "\n", version.console);
}

TEST(ShardedRunWorkflow, SnakemakeRunsTheShardsAndTheMergeOfTheSingleRun) {
#ifdef OSTREL_SANITIZED
  GTEST_SKIP() << "release only: many replications are too slow without optimisation";
#endif

  TempDir work;
  // A status other than 0 is taken to mean that snakemake is not installed. The skips come before
  // any data is copied or any shard is run.
  if (runCommand({"snakemake", "--version"}, work.path(), "").exitStatus != 0) GTEST_SKIP() << "no snakemake";
  if (!programHasShards()) GTEST_SKIP() << "ostrel has no --shard and --merge yet";
  const fs::path data = dataFile("hybridtoy");
  if (data.empty()) GTEST_SKIP() << "shared data sets absent";
  fs::copy_file(data, work / "data.txt");
  // The single quotes keep YAML from reading characters of the path as syntax. The other paths are
  // relative to the work folder, where snakemake is started, and the output names are those the
  // comparisons below read.
  writeFile(work / "config.yaml", "ostrel: '" + ostrelExecutable() +
                                      "'\n"
                                      "data: data.txt\n"
                                      "generations: 1\nreplications: 200\nalpha: 0.05\ncomment: shards\n"
                                      "list_data: false\nseed: 23\nshards: 4\nthreads_per_shard: 1\n"
                                      "report: merged.txt\ntables: merged-tables\npage: merged.html\nparts: parts\n");
  const fs::path snakefile = testing::testSourceDir().parent_path() / "workflow" / "Snakefile";
  const ProgramRun flow =
      runCommand({"snakemake", "-s", snakefile.string(), "--cores", "2", "--configfile", "config.yaml", "--quiet"},
                 work.path(), "");
  ASSERT_EQ(flow.exitStatus, 0) << flow.console << flow.errors;
  // The parts must still be there after the workflow ends, under the same names runShards would
  // use, which shows that the report came by way of the shards.
  for (const std::string& part : allParts(4)) EXPECT_TRUE(fs::exists(work / part)) << part;
  // kAnswers are the answers of config.yaml.
  runSingle(work.path());
  EXPECT_EQ(readFile(work / "merged.txt"), readFile(work / "single.txt"));
  EXPECT_EQ(tablesOf(work / "merged-tables"), tablesOf(work / "single-tables"));
  EXPECT_EQ(pageWithoutRunTime(work / "merged.html"), pageWithoutRunTime(work / "single.html"));
}

}  // namespace
}  // namespace ostrel
