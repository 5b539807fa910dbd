/*
 * Wraps an engine so that its phases receive a shard's test selection, and copies the results of
 * the selected tests into the shard's work. CollectingSink stands between a phase and the caller's
 * sink: it records what is wanted and passes each event on unchanged. Both phases share one
 * Collection whose test index runs on from the first to the second, so pairwise must be called
 * before individual, and a collecting engine serves a single run.
 */
#include "run/shard_collector.h"

#include <cstddef>
#include <memory>

namespace ostrel {
namespace {

// Where the collection stands: the phases tell every test in schedule order,
// each ending with testDone, so the tests told so far give the next one's index.
struct Collection {
  // Held by reference, so the ShardWork must outlive the engine that collects into it.
  ShardWork& work;
  std::size_t nextTest = 0;

  // Indices past the end of `computes` count as not selected.
  bool collects(std::size_t test) const { return test < work.computes.size() && work.computes[test] != 0; }
  void failed(const PhaseEnd& end) {
    // A test that fails has not told testDone, so nextTest still holds its index. A failure in a
    // test outside the selection is not recorded here, though collect still returns it.
    if (end && collects(nextTest)) work.computed.push_back(failedTestResult(nextTest, *end));
  }
};

class CollectingSink final : public ReportSink {
 public:
  CollectingSink(const ReportSink& inner, Collection& collection) : inner_(inner), collection_(collection) {}

  void pairTestsBegin() const override { inner_.pairTestsBegin(); }
  void pairTestBegin(std::int32_t first, std::int32_t second, std::int32_t generationClass) const override {
    inner_.pairTestBegin(first, second, generationClass);
  }
  void pairTestFound(std::int32_t first, std::int32_t second, std::int32_t generationClass,
                     const TestPowers& powers) const override {
    // The index is read before testDone moves it on, so the result is filed under the test that is
    // being told.
    if (collection_.collects(collection_.nextTest)) {
      collection_.work.computed.push_back(pairTestResult(collection_.nextTest, powers));
    }
    inner_.pairTestFound(first, second, generationClass, powers);
  }
  void sharedMarkers(std::int32_t first, std::int32_t second, std::int32_t markers) const override {
    inner_.sharedMarkers(first, second, markers);
  }
  void individualTestsBegin() const override { inner_.individualTestsBegin(); }
  void sampleGroupBegin(std::int32_t generationClass, std::int32_t sample) const override {
    inner_.sampleGroupBegin(generationClass, sample);
  }
  void individualBegin(std::int32_t individual) const override { inner_.individualBegin(individual); }
  void individualRow(const IndividualTest& test, const IndividualRow& row) const override {
    if (collection_.collects(collection_.nextTest)) {
      collection_.work.computed.push_back(individualTestResult(collection_.nextTest, row));
    }
    inner_.individualRow(test, row);
  }
  void testDone(std::uint64_t randomNumbers) const override {
    // Advances for unselected tests as well; otherwise later results would be filed under too low
    // an index. The const method may do this because the count lives in the Collection behind the
    // reference.
    ++collection_.nextTest;
    inner_.testDone(randomNumbers);
  }

 private:
  const ReportSink& inner_;
  Collection& collection_;
};

// Runs `phase(tuning, sink)` on the shard's tests, collecting what it tells.
template <typename Phase>
PhaseEnd collect(Collection& collection, const EngineTuning& tuning, const ReportSink& report, Phase phase) {
  // A copy, so the selection pointer does not reach the caller's tuning.
  EngineTuning shard = tuning;
  shard.testsToCompute = &collection.work.computes;
  // The sink lives only for this call, so the phase must not hold on to it after returning.
  const CollectingSink sink(report, collection);
  PhaseEnd end = phase(shard, sink);
  collection.failed(end);
  return end;
}

}  // namespace

AnalysisEngine collectingEngine(AnalysisEngine engine, ShardWork& work) {
  // Shared ownership gives both closures, and any copies of the returned engine, the same test
  // index. Held by value, each closure would count from zero and the individual tests would reuse
  // the indices of the pair tests.
  const auto collection = std::make_shared<Collection>(Collection{work});
  AnalysisEngine collecting;
  collecting.pairwise = [engine, collection](const RunAnswers& answers, const EngineTuning& tuning,
                                             const ReportSink& report, const GenotypeData& data,
                                             const PopulationCounts& counts, PowerMatrix& power, UniformRandom& rng) {
    // Only the tuning and the sink are replaced; the other arguments, the generator among them, go
    // through to the wrapped engine as they came.
    return collect(*collection, tuning, report, [&](const EngineTuning& shard, const ReportSink& sink) {
      return engine.pairwise(answers, shard, sink, data, counts, power, rng);
    });
  };
  collecting.individual = [engine, collection](const RunAnswers& answers, const EngineTuning& tuning,
                                               const ReportSink& report, const GenotypeData& data,
                                               const PopulationCounts& counts, UniformRandom& rng,
                                               IndividualResults* rows) {
    // Carries on from the index the pair phase reached: after 12 pair tests, the first individual
    // test is number 12.
    return collect(*collection, tuning, report, [&](const EngineTuning& shard, const ReportSink& sink) {
      return engine.individual(answers, shard, sink, data, counts, rng, rows);
    });
  };
  return collecting;
}

}  // namespace ostrel
