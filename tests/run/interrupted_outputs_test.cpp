// A run replacing an earlier run's outputs (report, tables, page) is ended by
// SIGINT, SIGTERM or SIGHUP at random moments, most near its end where the files
// are renamed into place: afterwards the folder holds the whole old set or the
// whole new one, never a mix, and no temporary file. The same for a merge of
// partial files. The counts of each outcome are printed and recorded.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/program_run.h"
#include "support/test_files.h"

namespace ostrel::testing {
namespace {

namespace fs = std::filesystem;

constexpr int kMoments = 900;

// The files of an output set, relative to the folder.
const std::vector<std::string> kSetFiles = {
    "r.txt", "T/pair_markers.tsv", "T/power.tsv", "T/individuals.tsv", "T/individual_summary.tsv", "T/run.json",
    "p.html"};

// A file's content without the lines that differ between two runs with the same answers (times).
std::string steadyPart(const fs::path& file) {
  std::string kept;
  for (const std::string& line : textLines(readFile(file))) {
    if (line.find("time") == std::string::npos) kept += line + "\n";
  }
  return kept;
}

using OutputSet = std::map<std::string, std::string>;

OutputSet outputSetIn(const fs::path& folder) {
  OutputSet set;
  for (const std::string& name : kSetFiles) set[name] = fs::exists(folder / name) ? steadyPart(folder / name) : "";
  return set;
}

// Starts `arguments` in `folder`, silent; returns the child's process id.
pid_t start(const std::vector<std::string>& arguments, const fs::path& folder) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    if (chdir(folder.c_str()) != 0) _exit(126);
    const int quiet = open("/dev/null", O_RDWR);
    dup2(quiet, 0);
    dup2(quiet, 1);
    dup2(quiet, 2);
    execv(argv[0], argv.data());
    _exit(127);
  }
  return child;
}

int waitFor(pid_t child) {
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void copySet(const fs::path& from, const fs::path& to) {
  fs::remove_all(to / "T");
  fs::create_directories(to / "T");
  for (const std::string& name : kSetFiles) {
    fs::copy_file(from / name, to / name, fs::copy_options::overwrite_existing);
  }
}

struct Outcomes {
  int allOld = 0;
  int allNew = 0;
  int mixed = 0;
  int leftovers = 0;  // runs that left a temporary file
  int killed = 0;     // runs ended by the signal
};

// Runs `run` (its outputs r.txt, T/, p.html in the folder) kMoments times over the old set of
// `oldSet`, each ended by a signal at a random moment up to 1.5 times its usual duration.
Outcomes interruptAtRandomMoments(const fs::path& folder, const std::vector<std::string>& run,
                                  const fs::path& oldFolder, const fs::path& newFolder) {
  const OutputSet oldSet = outputSetIn(oldFolder);
  const OutputSet newSet = outputSetIn(newFolder);
  // The usual duration of the run, the slowest of three.
  double seconds = 0;
  for (int i = 0; i < 3; ++i) {
    const auto from = std::chrono::steady_clock::now();
    EXPECT_EQ(waitFor(start(run, folder)), 0);
    seconds = std::max(seconds, std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count());
  }
  std::mt19937 random(39);
  std::uniform_real_distribution<double> moment(0.0, 1.5 * seconds);
  const int signals[] = {SIGINT, SIGTERM, SIGHUP};
  Outcomes outcomes;
  for (int trial = 0; trial < kMoments; ++trial) {
    copySet(oldFolder, folder);
    const pid_t child = start(run, folder);
    std::this_thread::sleep_for(std::chrono::duration<double>(moment(random)));
    kill(child, signals[trial % 3]);
    if (waitFor(child) > 128) ++outcomes.killed;
    const OutputSet now = outputSetIn(folder);
    if (now == oldSet) {
      ++outcomes.allOld;
    } else if (now == newSet) {
      ++outcomes.allNew;
    } else {
      ++outcomes.mixed;
      for (const std::string& name : kSetFiles) {
        ADD_FAILURE() << "trial " << trial << ": " << name << " is "
                      << (now.at(name) == newSet.at(name)   ? "new"
                          : now.at(name) == oldSet.at(name) ? "old"
                                                            : "other");
      }
    }
    for (const fs::path& at : {folder, folder / "T"}) {
      for (const std::string& name : fileNamesIn(at)) {
        if (name.find(".ostrel-") != std::string::npos) {
          ++outcomes.leftovers;
          std::printf("trial %d (signal %d) left %s\n", trial, signals[trial % 3], (at / name).c_str());
          fs::remove(at / name);
        }
      }
    }
  }
  return outcomes;
}

void recordOutcomes(const char* what, const Outcomes& outcomes) {
  std::printf(
      "%s, %d random moments: %d old sets, %d new sets, %d mixed; %d ended by the signal; %d left a temporary\n", what,
      kMoments, outcomes.allOld, outcomes.allNew, outcomes.mixed, outcomes.killed, outcomes.leftovers);
  ::testing::Test::RecordProperty("old", outcomes.allOld);
  ::testing::Test::RecordProperty("new", outcomes.allNew);
  ::testing::Test::RecordProperty("mixed", outcomes.mixed);
  EXPECT_EQ(outcomes.mixed, 0);
  EXPECT_EQ(outcomes.leftovers, 0);
  EXPECT_EQ(outcomes.allOld + outcomes.allNew, kMoments);
}

const std::vector<std::string> kAnswers = {"-q", "--streams", "independent", "-r", "100", "-c", "signals"};

std::vector<std::string> joined(std::vector<std::string> head, const std::vector<std::string>& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

std::vector<std::string> command(const std::vector<std::string>& head, const std::vector<std::string>& tail) {
  return joined(joined({ostrelExecutable()}, head), tail);
}

// The old set: another seed, so every seed-dependent file differs from the new one.
void makeOldSet(const fs::path& folder) {
  fs::create_directories(folder);
  std::vector<std::string> old = kAnswers;
  old.insert(old.end(), {"--seed", "5", "-o", "r.txt", "--tables", "T", "--html", "p.html", "d.txt"});
  fs::copy_file(testSourceDir().parent_path() / "examples" / "sample.txt", folder / "d.txt");
  ASSERT_EQ(runProgram(ostrelExecutable(), old, folder, "").exitStatus, 0);
}

TEST(InterruptedOutputs, ARunLeavesTheWholeOldSetOrTheWholeNewOne) {
  TempDir oldFolder, newFolder, work;
  makeOldSet(oldFolder.path());
  const std::vector<std::string> outputs = {"-o", "r.txt", "--tables", "T", "--html", "p.html", "d.txt"};
  fs::copy_file(oldFolder / "d.txt", newFolder / "d.txt");
  fs::copy_file(oldFolder / "d.txt", work / "d.txt");
  ASSERT_EQ(runProgram(ostrelExecutable(), joined(kAnswers, outputs), newFolder.path(), "").exitStatus, 0);
  ASSERT_NE(outputSetIn(oldFolder.path()).at("T/power.tsv"), outputSetIn(newFolder.path()).at("T/power.tsv"));
  recordOutcomes("run",
                 interruptAtRandomMoments(work.path(), command(kAnswers, outputs), oldFolder.path(), newFolder.path()));
}

TEST(InterruptedOutputs, AMergeLeavesTheWholeOldSetOrTheWholeNewOne) {
  TempDir oldFolder, newFolder, work;
  makeOldSet(oldFolder.path());
  fs::copy_file(oldFolder / "d.txt", work / "d.txt");
  for (const char* shard : {"1/2", "2/2"}) {
    const std::string part = std::string("part") + shard[0];
    std::vector<std::string> arguments = kAnswers;
    arguments.insert(arguments.end(), {"--shard", shard, "--partial", part, "d.txt"});
    ASSERT_EQ(runProgram(ostrelExecutable(), arguments, work.path(), "").exitStatus, 0);
  }
  const std::vector<std::string> merge = {"--merge",  "part1", "part2",  "-o",     "r.txt",
                                          "--tables", "T",     "--html", "p.html", "d.txt"};
  for (const char* part : {"part1", "part2"}) fs::copy_file(work / part, newFolder / part);
  fs::copy_file(work / "d.txt", newFolder / "d.txt");
  ASSERT_EQ(runProgram(ostrelExecutable(), joined(kAnswers, merge), newFolder.path(), "").exitStatus, 0);
  recordOutcomes("merge",
                 interruptAtRandomMoments(work.path(), command(kAnswers, merge), oldFolder.path(), newFolder.path()));
}

}  // namespace
}  // namespace ostrel::testing
