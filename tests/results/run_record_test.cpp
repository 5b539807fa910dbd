// run.json: every field a script may look up, valid JSON whatever the names.
#include "results/run_record.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <utility>

#include "results/results_fixture.h"

namespace ostrel {
namespace {

RunInfo lakesInfo() {
  const auto run =
      results_test::handRun(results_test::kLakes, 3, 200, [](const IndividualTest&) { return IndividualRow{}; });
  RunInfo info = run.info;
  info.threads = 2;
  return info;
}

TEST(RunRecord, HoldsTheAnswersCountsTimesAndFiles) {
  RunInfo info = lakesInfo();
  info.answers.seed = 4711;
  info.answers.seedGiven = true;
  const auto record = nlohmann::json::parse(runRecordText(info, {"power.tsv", "run.json"}, "out/page.html"));
  EXPECT_EQ(record["program"], "ostrel");
  EXPECT_EQ(record["version"], info.programVersion);
  EXPECT_NE(info.programVersion, "unknown");  // the build's version reaches the library
  EXPECT_FALSE(info.programVersion.empty());
  EXPECT_EQ(record["data_file"], "lakes.txt");
  EXPECT_EQ(record["answers"]["generations"], 2);
  EXPECT_EQ(record["answers"]["generation_classes"], 3);
  EXPECT_EQ(record["answers"]["replications"], 200);
  EXPECT_EQ(record["answers"]["alpha"], 0.05);
  EXPECT_EQ(record["answers"]["seed"], 4711);
  EXPECT_EQ(record["answers"]["threads"], 2);
  EXPECT_EQ(record["answers"]["method"], "simulation");
  EXPECT_EQ(record["individuals"], 6);
  EXPECT_EQ(record["populations"], 3);
  EXPECT_EQ(record["markers"], 2);
  EXPECT_EQ(record["genotype_lines"], 7);
  EXPECT_EQ(record["random_numbers"], info.randomNumbers);
  EXPECT_GT(info.randomNumbers, 0u);
  EXPECT_EQ(record["start_time_utc"], "2024-05-01T09:30:00Z");
  EXPECT_EQ(record["wall_time_seconds"], 0.25);
  EXPECT_EQ(record["files"], nlohmann::json::array({"power.tsv", "run.json"}));
  EXPECT_EQ(record["html_page"], "out/page.html");
}

// The settings always hold a seed (the fixed one by default): the record names it only when the user gave it.
TEST(RunRecord, WithoutSeedOrPageTheyAreNull) {
  const RunInfo info = lakesInfo();
  ASSERT_FALSE(info.answers.seedGiven);
  ASSERT_EQ(info.answers.seed, kDefaultSeed);
  const auto record = nlohmann::json::parse(runRecordText(info, {}, std::nullopt));
  EXPECT_TRUE(record["answers"]["seed"].is_null());
  EXPECT_TRUE(record["html_page"].is_null());
}

TEST(RunRecord, NamesTheStreams) {
  for (const auto& [streams, name] :
       {std::pair{RandomStreams::kExact, "exact"}, std::pair{RandomStreams::kIndependent, "independent"}}) {
    RunInfo info = lakesInfo();
    info.answers.streams = streams;
    const auto record = nlohmann::json::parse(runRecordText(info, {}, std::nullopt));
    EXPECT_EQ(record["answers"]["streams"], name);
  }
}

// A file name in another encoding than UTF-8 must not make the record unreadable.
TEST(RunRecord, ANameThatIsNotUtf8StaysValidJson) {
  RunInfo info = lakesInfo();
  info.dataFile = "caf\xE9 \"data\".txt";
  const auto record = nlohmann::json::parse(runRecordText(info, {}, std::nullopt));
  EXPECT_EQ(record["data_file"], "caf\xEF\xBF\xBD \"data\".txt");
}

// Where the data came from and the comment, as the page's header shows them: data read from "-"
// have no file name, and a comment that is not ASCII keeps its letters.
TEST(RunRecord, DataSourceAndComment) {
  struct Case {
    const char* dataFile;
    const char* comment;
    nlohmann::json expectedFile;
    const char* expectedSource;
  };
  const Case cases[] = {
      {"lakes.txt", "", "lakes.txt", "file"},
      {"-", "first try", nullptr, "standard input"},
      {"./-", "caf\xC3\xA9 \"quoted\"", "./-", "file"},
  };
  for (const Case& c : cases) {
    RunInfo info = lakesInfo();
    info.dataFile = c.dataFile;
    info.comment = c.comment;
    const auto record = nlohmann::json::parse(runRecordText(info, {}, std::nullopt));
    EXPECT_EQ(record["data_file"], c.expectedFile) << c.dataFile;
    EXPECT_EQ(record["data_source"], c.expectedSource) << c.dataFile;
    EXPECT_EQ(record["comment"], c.comment) << c.dataFile;
  }
}

// The stamp must be the system's UTC time, not local time: the zone is set 14
// hours away from UTC while it is taken, and the stamp must fall between the
// clock readings before and after, read back as UTC. The readings come from the
// stamp's own clock: time() reads a coarser clock that may still show the
// previous second when the stamp has already passed into the next.
TEST(RunRecord, StartTimeIsUtcIso8601) {
  const char* const oldZone = std::getenv("TZ");
  const std::string savedZone = oldZone != nullptr ? oldZone : "";
  ::setenv("TZ", "UTC-14", 1);
  ::tzset();
  const std::time_t before = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  const std::string now = utcTimestampNow();
  const std::time_t after = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  if (oldZone != nullptr) {
    ::setenv("TZ", savedZone.c_str(), 1);
  } else {
    ::unsetenv("TZ");
  }
  ::tzset();

  ASSERT_TRUE(std::regex_match(now, std::regex(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}Z)"))) << now;
  std::tm stamp{};
  ASSERT_NE(::strptime(now.c_str(), "%Y-%m-%dT%H:%M:%SZ", &stamp), nullptr) << now;
  const std::time_t read = ::timegm(&stamp);
  EXPECT_GE(read, before) << now;
  EXPECT_LE(read, after) << now;
}

}  // namespace
}  // namespace ostrel
