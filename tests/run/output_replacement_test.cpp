// How a run replaces files already there, by the built programs: a replaced
// report, table, page or converted file keeps its mode; a read-only one is
// refused (exit 1, every file as it was); a symbolic link given as an output is
// followed also when its file does not exist yet. Two runs writing the same
// outputs never mix them: the second is refused with a message naming the first.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/program_run.h"
#include "support/test_files.h"

namespace ostrel::testing {
namespace {

namespace fs = std::filesystem;

// This sample comes from the examples folder beside the tests' source folder; the tests work on
// copies of it.
fs::path sampleData() { return testSourceDir().parent_path() / "examples" / "sample.txt"; }

// stat follows a symbolic link, so this is the mode of the file behind it. The mask drops the bits
// for the file type: a regular file's 0100640 becomes 0640. If stat fails, the expectation records
// it and the zeroed struct gives 0.
unsigned modeOf(const fs::path& path) {
  struct stat status {};
  EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
  return status.st_mode & 07777;
}

struct ReplacedFile {
  const char* name;
  // It may contain a folder, as in T/power.tsv, which prepare() then makes.
  const char* existing;              // the file already there, relative to the folder
  std::vector<std::string> command;  // "ostrel" or "ostrel-convert", then the arguments
};

void PrintTo(const ReplacedFile& row, std::ostream* out) { *out << row.name; }

// The first word of the command is only a label, so a copy is changed and the row stays as it was.
// Any label other than "ostrel" starts the converter.
ProgramRun runRow(const ReplacedFile& row, const fs::path& folder) {
  std::vector<std::string> command = row.command;
  command.front() = command.front() == "ostrel" ? ostrelExecutable() : convertExecutable();
  return runCommand(command, folder, "");
}

// Both programs' inputs are laid out for every row, so that one set-up serves all of them.
void prepare(const fs::path& folder, const ReplacedFile& row) {
  fs::copy_file(sampleData(), folder / "d.txt");
  fs::copy_file(testSourceDir() / "convert" / "fixtures" / "cats_small.gen", folder / "cats.gen");
  // For a bare name such as r.txt the parent is the test's folder itself, which exists already;
  // create_directories accepts that without an error.
  fs::create_directories((folder / row.existing).parent_path());
  writeFile(folder / row.existing, "an earlier file\n");
}

// Both parameterized tests below use this fixture, so each row is tried once with writable files
// and once with a read-only one.
class ReplacedFileMode : public ::testing::TestWithParam<ReplacedFile> {};

TEST_P(ReplacedFileMode, KeepsTheModeOfTheFileItReplaces) {
  const ReplacedFile& row = GetParam();
  // None of these is 0644, the mode a new file gets under the common umask 022 (0666 without 022).
  // A file simply made anew would therefore be noticed. Each mode starts in a fresh folder with
  // the earlier file in place.
  for (const unsigned mode : {0600u, 0640u, 0664u}) {
    TempDir work;
    prepare(work.path(), row);
    fs::permissions(work / row.existing, static_cast<fs::perms>(mode));
    const ProgramRun run = runRow(row, work.path());
    ASSERT_EQ(run.exitStatus, 0) << run.errors;
    // Without this check, a run that never touched the file would pass the mode check as well.
    EXPECT_NE(readFile(work / row.existing), "an earlier file\n");
    EXPECT_EQ(modeOf(work / row.existing), mode) << std::oct << mode;
  }
}

TEST_P(ReplacedFileMode, RefusesAReadOnlyFileAndChangesNothing) {
  const ReplacedFile& row = GetParam();
  TempDir work;
  prepare(work.path(), row);
  fs::permissions(work / row.existing, static_cast<fs::perms>(0444));
  // The snapshot comes after the mode change, so it holds the read-only file as the run finds it.
  const auto before = folderSnapshot(work.path());
  const ProgramRun run = runRow(row, work.path());
  // The rows cover two programs, so only a failure is asked for and not one certain status.
  EXPECT_NE(run.exitStatus, 0);
  // Only the end of the message is matched, for example "T/power.tsv': it is read-only", because
  // the words before the name may differ between outputs.
  EXPECT_NE(run.errors.find(std::string(row.existing) + "': it is read-only"), std::string::npos) << run.errors;
  EXPECT_EQ(folderSnapshot(work.path()), before);
  EXPECT_EQ(modeOf(work / row.existing), 0444u);
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, ReplacedFileMode,
    ::testing::Values(ReplacedFile{"Report", "r.txt", {"ostrel", "-q", "-o", "r.txt", "d.txt"}},
                      ReplacedFile{"Table", "T/power.tsv", {"ostrel", "-q", "--tables", "T", "d.txt"}},
                      ReplacedFile{"Page", "p.html", {"ostrel", "-q", "--html", "p.html", "-o", "r.txt", "d.txt"}},
                      ReplacedFile{"ConvertedFile", "cats.txt", {"ostrel-convert", "cats.gen", "-o", "cats.txt"}}),
    [](const ::testing::TestParamInfo<ReplacedFile>& test) { return test.param.name; });

// The read-only table is the fourth file staged: the report and the tables before it stay as they were.
TEST(ReplacedFileMode, AReadOnlyTableLeavesTheWholeOldSet) {
  TempDir work;
  fs::copy_file(sampleData(), work / "d.txt");
  // This first run makes the complete old set that the refused run must leave alone.
  ASSERT_EQ(runProgram(ostrelExecutable(), {"-q", "-o", "r.txt", "--tables", "T", "d.txt"}, work.path(), "").exitStatus,
            0);
  fs::permissions(work / "T" / "individual_summary.tsv", static_cast<fs::perms>(0444));
  const auto before = folderSnapshot(work.path());
  // The seed is given only to this run, so that its results can differ from the old set; an equal
  // report written over the old one would not show in the snapshot.
  const ProgramRun run =
      runProgram(ostrelExecutable(), {"-q", "--seed", "5", "-o", "r.txt", "--tables", "T", "d.txt"}, work.path(), "");
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.errors,
            "ostrel: cannot write 'T/individual_summary.tsv': it is read-only; remove it or make it "
            "writable first\n");
  EXPECT_EQ(folderSnapshot(work.path()), before);
}

TEST(OutputLink, ADanglingLinkIsFollowedAndStaysALink) {
  TempDir work;
  fs::copy_file(sampleData(), work / "d.txt");
  // The target's folder exists but today.txt does not, so the link dangles and yet can be written
  // through.
  fs::create_directory(work / "reports");
  fs::create_symlink("reports/today.txt", work / "r.txt");
  const ProgramRun run = runProgram(ostrelExecutable(), {"-q", "-o", "r.txt", "d.txt"}, work.path(), "");
  ASSERT_EQ(run.exitStatus, 0) << run.errors;
  // symlink_status looks at the link itself; a plain status would follow it and could not tell
  // whether a regular file had taken its place.
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(work / "r.txt")));
  EXPECT_EQ(fs::read_symlink(work / "r.txt"), "reports/today.txt");
  EXPECT_NE(readFile(work / "reports" / "today.txt").find("north"), std::string::npos);
  // The new file must be alone there: nothing temporary may stay beside the target.
  EXPECT_EQ(fileNamesIn(work / "reports"), std::vector<std::string>{"today.txt"});
}

TEST(OutputLink, ADanglingLinkIntoAMissingFolderIsRefused) {
  TempDir work;
  fs::copy_file(sampleData(), work / "d.txt");
  fs::create_symlink("nowhere/today.txt", work / "r.txt");
  const auto before = folderSnapshot(work.path());
  const ProgramRun run = runProgram(ostrelExecutable(), {"-q", "-o", "r.txt", "d.txt"}, work.path(), "");
  EXPECT_NE(run.exitStatus, 0);
  // The message must name the link the user gave, whatever it says of the target.
  EXPECT_NE(run.errors.find("'r.txt'"), std::string::npos) << run.errors;
  EXPECT_EQ(folderSnapshot(work.path()), before);
}

// A run long enough for a second one to start while it writes: the shared microbov data, else
// the sample at many replications.
std::vector<std::string> longRun(const fs::path& work) {
  // An empty path means that the shared data are not there, and the sample stands in. Both
  // branches copy their data to long.txt and write the same outputs, so the caller need not know
  // which was chosen.
  const fs::path shared = sharedDataDir();
  if (!shared.empty()) {
    fs::copy_file(shared / "microbov.txt", work / "long.txt");
    return {"-q", "-g", "1", "-r", "1000", "-o", "r.txt", "--tables", "T", "--html", "p.html", "long.txt"};
  }
  fs::copy_file(sampleData(), work / "long.txt");
  return {"-q", "-g", "4", "-r", "10000", "-t", "1", "-o", "r.txt", "--tables", "T", "--html", "p.html", "long.txt"};
}

// Returns at once with the child's process id while the program runs, so each call needs a later
// waitFor().
pid_t startQuietly(const std::vector<std::string>& arguments, const fs::path& folder) {
  std::vector<std::string> command = {ostrelExecutable()};
  command.insert(command.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // These pointers lead into the strings of command, which is complete by now; adding to it later
  // could move them. The list is built before the fork, so the child only has to make system
  // calls.
  for (std::string& argument : command) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    // The child leaves by _exit, so that it does not flush the test's copied output buffers or run
    // its exit handlers. 126 stands for a folder that could not be entered and 127 for a program
    // that could not be started.
    if (chdir(folder.c_str()) != 0) _exit(126);
    const int quiet = open("/dev/null", O_RDWR);
    dup2(quiet, 1);
    dup2(quiet, 2);
    execv(argv[0], argv.data());
    _exit(127);
  }
  return child;
}

// Blocks until the child ends. A child ended by a signal gives 128 plus its number, so SIGKILL, 9,
// gives 137 and cannot be taken for a refusal with 1.
int waitFor(pid_t child) {
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(OutputLock, ASecondRunOnTheSameOutputsIsRefusedNamingTheFirst) {
  TempDir work, alone;
  fs::copy_file(sampleData(), work / "d.txt");
  const std::vector<std::string> first = longRun(work.path());
  const pid_t firstRun = startQuietly(first, work.path());
  // The first run holds its locks once its report is staged.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // The folder is polled every 2 ms instead of after one fixed pause, because the second runs must
  // fall in the time in which the first is still at work.
  while (std::chrono::steady_clock::now() < deadline) {
    bool staged = false;
    // rfind with position 0 can only match at the start of the name, so this asks whether the name
    // begins so.
    for (const std::string& name : fileNamesIn(work.path())) staged |= name.rfind(".r.txt.ostrel-", 0) == 0;
    if (staged) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // execv keeps the process id, so the id that fork returned is the one the message must name.
  const std::string firstProcess = "(process " + std::to_string(firstRun) + ", started ";
  struct Second {
    std::vector<std::string> arguments;
    std::string named;
  };
  // Each row shares just one output with the first run and spells it differently, such as
  // './r.txt' for 'r.txt'. So the report, the tables folder and the page must each be guarded on
  // their own, and by what they are.
  for (const Second& second : {Second{{"-q", "-o", "./r.txt", "d.txt"}, "'./r.txt'"},
                               Second{{"-q", "-o", "other.txt", "--tables", "T/", "d.txt"}, "'T/'"},
                               Second{{"-q", "-o", "other.txt", "--html", "./p.html", "d.txt"}, "'./p.html'"}}) {
    const ProgramRun run = runProgram(ostrelExecutable(), second.arguments, work.path(), "");
    EXPECT_EQ(run.exitStatus, 1);
    // Only the beginning is compared, since the start time that follows changes from run to run.
    EXPECT_EQ(
        run.errors.rfind("ostrel: " + second.named + " is being written by another run of ostrel " + firstProcess, 0),
        0u)
        << run.errors;
    // This output was free, but a refused run must not leave it behind either.
    EXPECT_FALSE(fs::exists(work / "other.txt"));
  }
  ASSERT_EQ(waitFor(firstRun), 0);
  // The first run's outputs are its own, and its lock files are gone.
  fs::copy_file(work / "long.txt", alone / "long.txt");
  // The same arguments run undisturbed in another folder give the reference; equal files show that
  // the refused runs changed nothing in the first one's results.
  ASSERT_EQ(runProgram(ostrelExecutable(), first, alone.path(), "").exitStatus, 0);
  EXPECT_EQ(readFile(work / "r.txt"), readFile(alone / "r.txt"));
  EXPECT_EQ(readFile(work / "T" / "power.tsv"), readFile(alone / "T" / "power.tsv"));
  for (const std::string& name : fileNamesIn(work.path())) EXPECT_EQ(name.find("ostrel-"), std::string::npos) << name;
}

// Pairs of runs started at once on the same outputs, with other seeds: each pair leaves the
// whole set of one run, the other run either refused or done before or after it.
TEST(OutputLock, SimultaneousRunsNeverMixTheirOutputs) {
  // Whether two runs overlap depends on timing, so one pair would prove little.
  constexpr int kPairs = 150;
  TempDir work, seed5, seed6;
  const std::vector<std::string> outputs = {"-o", "r.txt", "--tables", "T", "--html", "p.html", "d.txt"};
  const auto withSeed = [&](const char* seed) {
    std::vector<std::string> arguments = {"-q", "--streams", "independent", "-r", "100", "--seed", seed};
    arguments.insert(arguments.end(), outputs.begin(), outputs.end());
    return arguments;
  };
  for (const fs::path& folder : {work.path(), seed5.path(), seed6.path()})
    fs::copy_file(sampleData(), folder / "d.txt");
  ASSERT_EQ(runProgram(ostrelExecutable(), withSeed("5"), seed5.path(), "").exitStatus, 0);
  ASSERT_EQ(runProgram(ostrelExecutable(), withSeed("6"), seed6.path(), "").exitStatus, 0);
  // Joins the report, two tables and the run record into one string, so that a single comparison
  // covers the set. Lines of run.json containing "time" are dropped, as they may differ between
  // equal runs.
  const auto tableSet = [](const fs::path& folder) {
    return readFile(folder / "r.txt") + readFile(folder / "T" / "power.tsv") +
           readFile(folder / "T" / "individuals.tsv") +
           std::regex_replace(readFile(folder / "T" / "run.json"), std::regex(".*time.*\n"), "");
  };
  const std::string five = tableSet(seed5.path());
  const std::string six = tableSet(seed6.path());
  // If both seeds gave the same set, a mixture could not be told from a whole one.
  ASSERT_NE(five, six);
  int refused = 0;
  int mixed = 0;
  for (int pair = 0; pair < kPairs; ++pair) {
    const pid_t a = startQuietly(withSeed("5"), work.path());
    // The second run starts before the first is waited for; otherwise they would only run one
    // after the other.
    const pid_t b = startQuietly(withSeed("6"), work.path());
    const int statusA = waitFor(a);
    const int statusB = waitFor(b);
    // Two runs may refuse one, but they must not both give way to each other.
    EXPECT_TRUE(statusA == 0 || statusB == 0) << statusA << " " << statusB;
    // Each comparison counts as 0 or 1: statuses 0 and 1 add one, and two runs that both succeeded
    // in turn add none.
    refused += (statusA == 1) + (statusB == 1);
    const std::string now = tableSet(work.path());
    // The folder is not emptied between pairs, so later pairs replace an older set. A report of
    // seed 5 beside a table of seed 6 equals neither reference and is counted here.
    if (now != five && now != six) ++mixed;
  }
  // The number of refusals is printed and not checked, because it varies with timing; only the
  // mixtures must be zero.
  std::printf("%d simultaneous pairs: %d runs refused, %d mixed sets\n", kPairs, refused, mixed);
  EXPECT_EQ(mixed, 0);
}

}  // namespace
}  // namespace ostrel::testing
