// The R and pandas snippets of the README, taken from the README itself, run as
// scripts on the tables of a run of the sample data and print the one
// individual whose strongest test has a q-value below 0.05. Without Rscript or
// pandas the test says so and is skipped, unless OSTREL_REQUIRE_SNIPPETS=1
// (set in CI) makes that a failure.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/program_run.h"

namespace ostrel {
namespace {

namespace fs = std::filesystem;
using testing::runCommand;
using testing::TempDir;

bool snippetsRequired() {
  const char* required = std::getenv("OSTREL_REQUIRE_SNIPPETS");
  return required != nullptr && std::string(required) == "1";
}

// The code block that follows `intro` in the README, without its fences.
std::string snippetAfter(const std::string& readme, const std::string& intro, const std::string& fence) {
  const std::size_t at = readme.find(intro);
  if (at == std::string::npos) return {};
  const std::size_t start = readme.find(fence, at);
  if (start == std::string::npos) return {};
  const std::size_t code = start + fence.size();
  const std::size_t end = readme.find("```", code);
  return end == std::string::npos ? std::string() : readme.substr(code, end - code);
}

struct Snippet {
  const char* name;
  const char* intro;  // the README's line before the block
  const char* fence;
  const char* script;
  std::vector<std::string> interpreters;  // candidates, the first that passes the probe runs the script
  std::vector<std::string> probe;         // arguments that succeed when the interpreter can run the snippet
  const char* package;                    // the Debian package that brings it
};

// The first candidate that runs the probe: a python3 of its own on the PATH (pyenv, a virtual
// environment) may lack the pandas of the Debian package, which /usr/bin/python3 has.
std::string workingInterpreter(const Snippet& snippet, const fs::path& workDir) {
  for (const std::string& candidate : snippet.interpreters) {
    std::vector<std::string> command = {candidate};
    command.insert(command.end(), snippet.probe.begin(), snippet.probe.end());
    if (runCommand(command, workDir, "", 120).exitStatus == 0) return candidate;
  }
  return {};
}

class ReadmeSnippet : public ::testing::TestWithParam<Snippet> {};

TEST_P(ReadmeSnippet, RunsAsAScriptAndPrintsTheFlaggedIndividual) {
  const Snippet& snippet = GetParam();
  TempDir work;
  const std::string interpreter = workingInterpreter(snippet, work.path());
  if (interpreter.empty()) {
    if (snippetsRequired()) FAIL() << "OSTREL_REQUIRE_SNIPPETS=1 but " << snippet.package << " is missing";
    GTEST_SKIP() << snippet.package << " is not installed (tools/install-deps.sh installs it): the README's "
                 << snippet.name << " snippet is not run";
  }
  const fs::path root = testing::testSourceDir().parent_path();
  const std::string code = snippetAfter(testing::readFile(root / "README.md"), snippet.intro, snippet.fence);
  ASSERT_FALSE(code.empty()) << "no " << snippet.name << " block after '" << snippet.intro << "' in the README";

  // The run the README names: the sample data, two generations, 1000 replications.
  const testing::ProgramRun run = testing::runProgram(
      testing::ostrelExecutable(),
      {"-q", "-g", "2", "-r", "1000", "-o", "report.txt", "--tables", "results", (root / "examples" / "sample.txt")},
      work.path(), "");
  ASSERT_EQ(run.exitStatus, 0) << run.errors;

  testing::writeFile(work.path() / snippet.script, code);
  const std::vector<std::string> command = {interpreter, snippet.script};
  const testing::ProgramRun result = runCommand(command, work.path(), "", 300);
  ASSERT_EQ(result.exitStatus, 0) << result.errors;
  // One row, however the printer wraps its columns: W04, sampled in the west lake, against the
  // north lake; no other individual of the sample.
  const std::string& out = result.console;
  EXPECT_NE(out.find("q_value"), std::string::npos) << out;
  EXPECT_NE(out.find("north"), std::string::npos) << out;
  const std::string sample = testing::readFile(root / "examples" / "sample.txt");
  for (const char* lake : {"N", "S", "W"}) {
    for (int fish = 1; fish <= 4; ++fish) {
      std::string name = lake;
      name += '0';
      name += std::to_string(fish);
      ASSERT_NE(sample.find("\n" + name + " "), std::string::npos) << name;
      EXPECT_EQ(out.find(name) != std::string::npos, name == "W04") << name << " in\n" << out;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Readme, ReadmeSnippet,
    ::testing::Values(
        Snippet{
            "R", "In R:", "```r\n", "best.R", {"Rscript", "/usr/bin/Rscript"}, {"-e", "invisible(0)"}, "r-base-core"},
        Snippet{"pandas",
                "In Python:",
                "```python\n",
                "best.py",
                {"python3", "/usr/bin/python3"},
                {"-c", "import pandas"},
                "python3-pandas"}),
    [](const ::testing::TestParamInfo<Snippet>& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace ostrel
