#pragma once
// Small data sets for the analyses: loaded from text exactly as a run loads
// its data file, with the report and the console captured in temporary files.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "analysis/engine_tuning.h"
#include "analysis/run_answers.h"
#include "data/genotype_data.h"
#include "data/genotype_loader.h"
#include "data/population_counts.h"
#include "model/uniform_random.h"
#include "run/report_writer.h"
#include "util/output.h"

namespace ostrel::analysis_test {

struct Fixture {
  GenotypeData data;
  PopulationCounts counts;
  PowerMatrix power;
  RunAnswers answers;
  EngineTuning tuning;
};

inline Fixture loadFixture(const std::string& dataText, std::int32_t generations = 1, std::int32_t replications = 100) {
  Fixture f;
  f.answers.generationClasses = generations;
  f.answers.replications = replications;
  std::FILE* input = std::tmpfile();
  std::fputs(dataText.c_str(), input);
  std::rewind(input);
  f.data = *loadGenotypeData(input, [&](const GenotypeData& loaded) {
    allocatePopulationCounts(loaded, f.counts);
    allocatePowerMatrix(f.power, loaded.nPopulations, generations);
  });
  buildPopulationMembers(f.data, f.counts);
  countAlleles(f.data, f.counts);
  return f;
}

// Everything written to a stream so far.
inline std::string contentOf(std::FILE* stream) {
  std::fflush(stream);
  std::rewind(stream);
  std::string text;
  char buffer[4096];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, stream)) > 0) text.append(buffer, got);
  return text;
}

// Report and console in two files, or both in one (the report on standard output).
class Captured {
 public:
  explicit Captured(bool reportOnConsole = false) {
    console_ = std::tmpfile();
    report_ = reportOnConsole ? console_ : std::tmpfile();
  }
  ~Captured() {
    if (report_ != console_) std::fclose(report_);
    std::fclose(console_);
  }
  Captured(const Captured&) = delete;
  Captured& operator=(const Captured&) = delete;

  OutputChannels channels() const { return OutputChannels{console_, report_}; }
  // The program's writer onto these files, for a phase that tells its events.
  ReportWriter writer(const GenotypeData& data) const { return ReportWriter(channels(), data); }
  std::string report() const { return contentOf(report_); }
  std::string console() const { return contentOf(console_); }

 private:
  std::FILE* console_;
  std::FILE* report_;
};

inline UniformRandom advancedBy(UniformRandom state, long calls) {
  for (long call = 0; call < calls; ++call) uniformRandom(state);
  return state;
}

// The generator moved by exactly `calls` numbers from `start`.
inline ::testing::AssertionResult drewExactly(const UniformRandom& after, const UniformRandom& start, long calls) {
  const UniformRandom expected = advancedBy(start, calls);
  if (after.seed == expected.seed && after.iy == expected.iy && after.iv == expected.iv) {
    return ::testing::AssertionSuccess();
  }
  // Find how many numbers were drawn, for the message.
  UniformRandom probe = start;
  for (long n = 0; n <= 4 * calls + 1000; ++n) {
    if (probe.seed == after.seed && probe.iy == after.iy && probe.iv == after.iv) {
      return ::testing::AssertionFailure() << "drew " << n << " numbers, expected " << calls;
    }
    uniformRandom(probe);
  }
  return ::testing::AssertionFailure() << "the generator is not " << calls << " numbers past the start";
}

}  // namespace ostrel::analysis_test
