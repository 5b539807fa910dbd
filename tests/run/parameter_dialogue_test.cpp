// The values the dialogue settles, read from RunParameters. The console
// transcripts of the same answers are checked end to end in dialogue_test.cpp;
// here the point is what the analyses receive, alphaDivisor above all, which an
// empty run cannot show.
#include "run/parameter_dialogue.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace ostrel {
namespace {

// The process's open file descriptors, to see that files opened are closed again.
int openDescriptors() {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    (void)entry;
    ++count;
  }
  return count;
}

struct Answers {
  std::string listing, comment, generations, replications, level;
};

struct Settled {
  bool listData;
  std::string comment;
  std::int32_t generations;
  std::int32_t replications;
  double level;
  std::int32_t levelDivisor;
};

struct Row {
  const char* name;
  Answers answers;
  Settled settled;
};

// Empty answers for both files: the data come from `in`, the report is the console.
RunParameters ask(const Answers& a) {
  const std::string text =
      "\n\n" + a.listing + "\n" + a.comment + "\n" + a.generations + "\n" + a.replications + "\n" + a.level + "\n";
  std::FILE* in = std::tmpfile();
  std::FILE* console = std::tmpfile();
  std::fwrite(text.data(), 1, text.size(), in);
  std::rewind(in);
  const Result<RunParameters> asked = askParameters(in, console);
  EXPECT_TRUE(asked.ok());
  const RunParameters params = asked.ok() ? *asked : RunParameters{};
  EXPECT_EQ(params.inputFile, in);
  EXPECT_EQ(params.outputFile, console);
  std::fclose(in);
  std::fclose(console);
  return params;
}

TEST(ParameterDialogue, SettlesEveryAnswer) {
  const std::string comment150(150, 'c');
  const std::vector<Row> rows = {
      {"seven empty answers", {"", "", "", "", ""}, {0, "", 1, 100, 0.05, 20}},
      {"listing y", {"y", "", "", "", ""}, {1, "", 1, 100, 0.05, 20}},
      {"listing Yellow", {"Yellow", "", "", "", ""}, {1, "", 1, 100, 0.05, 20}},
      {"listing no", {"no", "", "", "", ""}, {0, "", 1, 100, 0.05, 20}},
      {"listing blank y", {" y", "", "", "", ""}, {0, "", 1, 100, 0.05, 20}},
      {"comment kept with blanks", {"", "  two  words ", "", "", ""}, {0, "  two  words ", 1, 100, 0.05, 20}},
      {"comment cut to 100", {"", comment150, "", "", ""}, {0, std::string(100, 'c'), 1, 100, 0.05, 20}},
      {"generations 4", {"", "", "4", "", ""}, {0, "", 5, 100, 0.05, 20}},
      {"generations 5", {"", "", "5", "", ""}, {0, "", 5, 100, 0.05, 20}},
      {"generations 2.9", {"", "", "2.9", "", ""}, {0, "", 3, 100, 0.05, 20}},
      {"generations abc", {"", "", "abc", "", ""}, {0, "", 1, 100, 0.05, 20}},
      {"generations -1", {"", "", "-1", "", ""}, {0, "", 0, 100, 0.05, 20}},
      {"generations huge", {"", "", "99999999999", "", ""}, {0, "", 5, 100, 0.05, 20}},
      {"generations hugely negative", {"", "", "-99999999999", "", ""}, {0, "", -2147483647, 100, 0.05, 20}},
      {"replications 99", {"", "", "", "99", ""}, {0, "", 1, 100, 0.05, 20}},
      {"replications 10000", {"", "", "", "10000", ""}, {0, "", 1, 10000, 0.05, 20}},
      {"replications 10001", {"", "", "", "10001", ""}, {0, "", 1, 10000, 0.05, 20}},
      {"replications blank", {"", "", "", " ", ""}, {0, "", 1, 100, 0.05, 20}},
      {"replications huge", {"", "", "", "99999999999", ""}, {0, "", 1, 10000, 0.05, 20}},
      // The divisor is the integer part of the double quotient 1/alpha.
      {"level 0.05 typed", {"", "", "", "", "0.05"}, {0, "", 1, 100, 0.05, 20}},
      {"level 0.01", {"", "", "", "", "0.01"}, {0, "", 1, 100, 0.01, 100}},
      {"level 0.00999", {"", "", "", "", "0.00999"}, {0, "", 1, 100, 0.00999, 100}},
      {"level 0.0099", {"", "", "", "", "0.0099"}, {0, "", 1, 100, 0.05, 20}},
      {"level 0.005 at 100", {"", "", "", "", "0.005"}, {0, "", 1, 100, 0.05, 20}},
      {"level 0.005 at 1000", {"", "", "", "1000", "0.005"}, {0, "", 1, 1000, 0.005, 200}},
      {"level 0.0001 at 10000", {"", "", "", "10000", "0.0001"}, {0, "", 1, 10000, 0.0001, 10000}},
      {"level 1", {"", "", "", "", "1"}, {0, "", 1, 100, 1.0, 1}},
      {"level 0.7", {"", "", "", "", "0.7"}, {0, "", 1, 100, 0.7, 1}},
      {"level 0.3", {"", "", "", "", "0.3"}, {0, "", 1, 100, 0.3, 3}},
      {"level 2", {"", "", "", "", "2"}, {0, "", 1, 100, 0.05, 20}},
      {"level -1", {"", "", "", "", "-1"}, {0, "", 1, 100, 0.05, 20}},
      {"level 0", {"", "", "", "", "0"}, {0, "", 1, 100, 0.05, 20}},
      {"level -0", {"", "", "", "", "-0"}, {0, "", 1, 100, 0.05, 20}},
      {"level abc", {"", "", "", "", "abc"}, {0, "", 1, 100, 0.05, 20}},
      {"level inf", {"", "", "", "", "inf"}, {0, "", 1, 100, 0.05, 20}},
      {"level 0,05", {"", "", "", "", "0,05"}, {0, "", 1, 100, 0.05, 20}},
      {"level 1e999", {"", "", "", "", "1e999"}, {0, "", 1, 100, 0.05, 20}},
      {"level 1e-300", {"", "", "", "", "1e-300"}, {0, "", 1, 100, 0.05, 20}},
      {"level 1e-320", {"", "", "", "", "1e-320"}, {0, "", 1, 100, 0.05, 20}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const RunParameters p = ask(row.answers);
    EXPECT_EQ(p.listData, row.settled.listData);
    EXPECT_EQ(p.comment, row.settled.comment);
    EXPECT_EQ(p.answers.generationClasses, row.settled.generations);
    EXPECT_EQ(p.answers.replications, row.settled.replications);
    EXPECT_EQ(p.answers.level, row.settled.level);
    EXPECT_EQ(p.answers.levelDivisor, row.settled.levelDivisor);
  }
}

// Answers that end early come back as the Error for the driver to show, not as
// an end of the process, and the report file the dialogue created is closed:
// the whole run's transcript of the same cases is in dialogue_test.cpp.
TEST(ParameterDialogue, InputEndingEarlyReturnsTheError) {
  struct EarlyEnd {
    const char* name;
    std::string typed;  // before the input ends; "@" stands for the data file, "#" for the report
  };
  const std::vector<EarlyEnd> cases = {
      {"no answer at all", ""},
      {"after a missing data file", "nosuch.txt\n"},
      {"after the report file", "@\n#\n"},
      {"at the significance level", "@\n#\n\n\n\n\n"},
  };
  const std::string folder = testing::TempDir();
  const std::string data = folder + "dialogue_data.txt";
  const std::string report = folder + "dialogue_report.txt";
  std::FILE* dataFile = std::fopen(data.c_str(), "w");
  ASSERT_NE(dataFile, nullptr);
  std::fclose(dataFile);
  for (const EarlyEnd& c : cases) {
    SCOPED_TRACE(c.name);
    std::string typed;
    for (const char ch : c.typed) typed += ch == '@' ? data : ch == '#' ? report : std::string(1, ch);
    std::FILE* in = std::tmpfile();
    std::FILE* console = std::tmpfile();
    std::fputs(typed.c_str(), in);
    std::rewind(in);
    const int descriptorsBefore = openDescriptors();
    const Result<RunParameters> asked = askParameters(in, console);
    ASSERT_FALSE(asked.ok());
    EXPECT_EQ(asked.error(), (Error{1, "End of input: not all questions were answered."}));
    EXPECT_EQ(openDescriptors(), descriptorsBefore);  // the data and report files it opened are closed
    std::fclose(in);
    std::fclose(console);
  }
  std::remove(data.c_str());
  std::remove(report.c_str());
}

}  // namespace
}  // namespace ostrel
