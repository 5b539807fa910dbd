#pragma once
// The report's lines for the pair tests and the individual tests, and the
// console's progress between them, written as the simulation phases tell
// their events (analysis/report_sink.h); and the power tables between the phases.
#include <cstdint>

#include "analysis/power_matrix.h"
#include "analysis/report_sink.h"
#include "analysis/run_answers.h"
#include "analysis/test_outcomes.h"
#include "data/genotype_data.h"
#include "util/output.h"

namespace ostrel {

// Writes onto `out`; the names come from `data`, which must outlive the writer.
class ReportWriter final : public ReportSink {
 public:
  ReportWriter(const OutputChannels& out, const GenotypeData& data) : out_(out), data_(data) {}

  void pairTestsBegin() const override;
  void pairTestBegin(std::int32_t first, std::int32_t second, std::int32_t generationClass) const override;
  // The report prints the powers from the matrix after the phase.
  void pairTestFound(std::int32_t, std::int32_t, std::int32_t, const TestPowers&) const override {}
  void sharedMarkers(std::int32_t first, std::int32_t second, std::int32_t markers) const override;
  void individualTestsBegin() const override;
  void sampleGroupBegin(std::int32_t generationClass, std::int32_t sample) const override;
  void individualBegin(std::int32_t individual) const override;
  void individualRow(const IndividualTest& test, const IndividualRow& row) const override;
  void testDone(std::uint64_t randomNumbers) const override;

 private:
  OutputChannels out_;
  const GenotypeData& data_;
};

// The power heading and one table per generation class.
void writePowerTables(const RunAnswers& answers, const OutputChannels& out, const GenotypeData& data,
                      const PowerMatrix& power);

}  // namespace ostrel
