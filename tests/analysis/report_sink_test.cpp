// What the simulation phases tell their report sink: the same events in the
// same order as the plainly written engine, whatever the threads and streams,
// and numbers done that add up to the run's numbers, which the live progress
// line counts on (no other test sees them: the report does not show them); and
// a run cut into shards and merged tells the same.
#include "analysis/report_sink.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/analysis_engine.h"
#include "analysis/analysis_fixture.h"
#include "analysis/draw_counts.h"
#include "analysis/schedule.h"
#include "oracle/straightforward_engine.h"
#include "run/merge_replay.h"
#include "run/shard_collector.h"
#include "shards/shard_plan.h"

namespace ostrel {
namespace {

using analysis_test::Fixture;
using analysis_test::loadFixture;

// Every event as a line, and the numbers and tests reported done apart.
class RecordingSink final : public ReportSink {
 public:
  void pairTestsBegin() const override { events_.push_back("pairs"); }
  void pairTestBegin(std::int32_t first, std::int32_t second, std::int32_t generationClass) const override {
    events_.push_back("pair " + std::to_string(first) + " " + std::to_string(second) + " class " +
                      std::to_string(generationClass));
  }
  void pairTestFound(std::int32_t first, std::int32_t second, std::int32_t generationClass,
                     const TestPowers& powers) const override {
    std::ostringstream line;
    line << std::hexfloat << "found " << first << " " << second << " class " << generationClass << " pure "
         << powers.pure << " at " << powers.pureCritical << " mixture " << powers.mixture << " at "
         << powers.mixtureCritical;
    events_.push_back(line.str());
  }
  void sharedMarkers(std::int32_t first, std::int32_t second, std::int32_t markers) const override {
    events_.push_back("markers " + std::to_string(first) + " " + std::to_string(second) + " " +
                      std::to_string(markers));
  }
  void individualTestsBegin() const override { events_.push_back("individuals"); }
  void sampleGroupBegin(std::int32_t generationClass, std::int32_t sample) const override {
    events_.push_back("class " + std::to_string(generationClass) + " sample " + std::to_string(sample));
  }
  void individualBegin(std::int32_t individual) const override {
    events_.push_back("individual " + std::to_string(individual));
  }
  void individualRow(const IndividualTest& test, const IndividualRow& row) const override {
    std::ostringstream line;
    line << std::hexfloat << "row class " << test.generationClass << " sample " << test.sample << " individual "
         << test.individual << " from " << test.source << " ratio " << row.observedRatio << " alpha "
         << row.tailFraction << " power " << row.power << " markers " << row.markers << " stars '" << row.stars << "'";
    events_.push_back(line.str());
  }
  void testDone(std::uint64_t randomNumbers) const override {
    numbersDone_ += randomNumbers;
    ++testsDone_;
  }

  const std::vector<std::string>& events() const { return events_; }
  std::uint64_t numbersDone() const { return numbersDone_; }
  std::size_t testsDone() const { return testsDone_; }

 private:
  mutable std::vector<std::string> events_;
  mutable std::uint64_t numbersDone_ = 0;
  mutable std::size_t testsDone_ = 0;
};

// Three populations; a member untyped at one marker, a marker one population lacks.
const char* const kThreeLakes =
    "n1 north L1 1 2\n"
    "n1 north L2 3 3\n"
    "n2 north L1 2 2\n"
    "n2 north L2 3 4\n"
    "n3 north L1 1 1\n"
    "s1 south L1 1 3\n"
    "s1 south L2 4 4\n"
    "s2 south L1 3 3\n"
    "s2 south L2 3 4\n"
    "w1 west L1 2 3\n"
    "w2 west L1 1 2\n";

// Both phases of `engine` on the three lakes, as the sink heard them.
RecordingSink toldBy(const AnalysisEngine& engine, const RunAnswers& answers, const EngineTuning& tuning) {
  Fixture f = loadFixture(kThreeLakes, answers.generationClasses);
  f.answers = answers;
  f.tuning = tuning;
  RecordingSink sink;
  UniformRandom rng;
  EXPECT_FALSE(engine.pairwise(f.answers, f.tuning, sink, f.data, f.counts, f.power, rng));
  EXPECT_FALSE(engine.individual(f.answers, f.tuning, sink, f.data, f.counts, rng, nullptr));
  return sink;
}

struct SinkCase {
  RandomStreams streams;
  std::int32_t threads;
  std::int32_t generationClasses;
};

void PrintTo(const SinkCase& c, std::ostream* out) {
  *out << (c.streams == RandomStreams::kExact ? "exact" : "independent") << ", " << c.threads << " threads, "
       << c.generationClasses << " classes";
}

class ReportSinkEvents : public ::testing::TestWithParam<SinkCase> {};

TEST_P(ReportSinkEvents, AsThePlainEngineTellsThemAndEveryNumberCounted) {
  const SinkCase& c = GetParam();
  Fixture f = loadFixture(kThreeLakes, c.generationClasses);
  f.answers.streams = c.streams;
  f.tuning.threads = c.threads;
  const RecordingSink told = toldBy(AnalysisEngine{}, f.answers, f.tuning);
  EXPECT_EQ(told.events(), toldBy(oracle::straightforwardEngine(), f.answers, f.tuning).events());
  EXPECT_EQ(told.testsDone(), scheduleTests(f.answers, f.data, f.counts).tests.size());
  EXPECT_EQ(told.numbersDone(), randomNumbersOfRun(f.answers, f.data, f.counts));
  EXPECT_GT(told.numbersDone(), 0u);
}

INSTANTIATE_TEST_SUITE_P(StreamsThreadsClasses, ReportSinkEvents,
                         ::testing::Values(SinkCase{RandomStreams::kExact, 1, 1}, SinkCase{RandomStreams::kExact, 3, 3},
                                           SinkCase{RandomStreams::kIndependent, 1, 2},
                                           SinkCase{RandomStreams::kIndependent, 3, 3}));

// What a run told its sink, and what it left in its power matrix and rows.
struct Told {
  RecordingSink sink;
  std::vector<double> powers;
  std::vector<double> critical;
  std::vector<std::string> rows;
};

Told toldWithResults(const AnalysisEngine& engine, const RunAnswers& answers, const EngineTuning& tuning) {
  Fixture f = loadFixture(kThreeLakes, answers.generationClasses);
  Told told;
  UniformRandom rng;
  IndividualResults rows;
  EXPECT_FALSE(engine.pairwise(answers, tuning, told.sink, f.data, f.counts, f.power, rng));
  EXPECT_FALSE(engine.individual(answers, tuning, told.sink, f.data, f.counts, rng, &rows));
  told.powers = f.power.values;
  told.critical = f.power.critical;
  for (const IndividualResult& result : rows) {
    std::ostringstream line;
    line << std::hexfloat << result.test.individual << " from " << result.test.source << " " << result.row.tailFraction
         << " " << result.row.tailCount << " " << result.row.power << " '" << result.row.stars << "'";
    told.rows.push_back(line.str());
  }
  return told;
}

// A run cut into shards, each computing its own tests through the collecting
// engine, and the outcomes they collected replayed as a merge does: the replay
// tells its sink what the whole run tells, and leaves the same matrix and rows.
TEST(ShardsReplayed, TellWhatTheWholeRunTells) {
  for (const std::int32_t classes : {1, 3}) {
    for (const std::int32_t shards : {1, 2, 5}) {
      SCOPED_TRACE(::testing::Message() << classes << " classes, " << shards << " shards");
      RunAnswers answers;
      answers.generationClasses = classes;
      answers.streams = RandomStreams::kIndependent;
      EngineTuning tuning;
      tuning.threads = 2;
      const Told whole = toldWithResults(AnalysisEngine{}, answers, tuning);

      const Fixture f = loadFixture(kThreeLakes, classes);
      std::vector<std::uint64_t> costs;
      for (const ScheduledTest& test : scheduleTests(answers, f.data, f.counts).tests) costs.push_back(test.draws);
      const ShardPlan plan = planShards(costs, shards);
      ShardWork merge;
      for (std::int32_t k = 1; k <= shards; ++k) {
        ShardWork work;
        for (const std::int32_t shard : plan.shardOfTest) work.computes.push_back(shard == k ? 1 : 0);
        toldWithResults(collectingEngine(AnalysisEngine{}, work), answers, tuning);
        for (const ShardTestResult& result : work.computed) {
          EXPECT_EQ(plan.shardOfTest[static_cast<std::size_t>(result.index)], k) << "test " << result.index;
        }
        merge.partResults.insert(merge.partResults.end(), work.computed.begin(), work.computed.end());
      }
      ASSERT_EQ(merge.partResults.size(), costs.size());
      merge.given.assign(costs.size(), nullptr);
      for (const ShardTestResult& result : merge.partResults) {
        merge.given[static_cast<std::size_t>(result.index)] = &result;
      }
      const Told replayed = toldWithResults(replayEngine(merge), answers, tuning);
      EXPECT_EQ(replayed.sink.events(), whole.sink.events());
      EXPECT_EQ(replayed.sink.testsDone(), whole.sink.testsDone());
      EXPECT_EQ(replayed.sink.numbersDone(), whole.sink.numbersDone());
      EXPECT_EQ(replayed.powers, whole.powers);
      EXPECT_EQ(replayed.critical, whole.critical);
      EXPECT_EQ(replayed.rows, whole.rows);
    }
  }
}

}  // namespace
}  // namespace ostrel
