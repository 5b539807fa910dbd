#pragma once
// What the simulation phases tell as they go, in report order: which test
// starts, what it found, how many random numbers are done. The engine formats
// nothing; the run layer turns these events into the report's lines and the
// console's progress (run/report_writer.h), and tests may listen instead.
// Called on the thread that emits in order, once per test or row, never per replicate.
#include <cstdint>

#include "analysis/test_outcomes.h"

namespace ostrel {

class ReportSink {
 public:
  virtual ~ReportSink() = default;

  // The pair tests begin: the heading of the markers-per-pair table.
  virtual void pairTestsBegin() const = 0;
  // The pair test (first, second) of class k begins.
  virtual void pairTestBegin(std::int32_t first, std::int32_t second, std::int32_t generationClass) const = 0;
  // The pair test (first, second) of class k found these powers, the matrix holds them now.
  virtual void pairTestFound(std::int32_t first, std::int32_t second, std::int32_t generationClass,
                             const TestPowers& powers) const = 0;
  // The markers typed in both populations of a pair first < second, after its last class.
  virtual void sharedMarkers(std::int32_t first, std::int32_t second, std::int32_t markers) const = 0;

  // The individual tests begin: the heading of the individual table.
  virtual void individualTestsBegin() const = 0;
  // The members of population `sample` are tested in class k.
  virtual void sampleGroupBegin(std::int32_t generationClass, std::int32_t sample) const = 0;
  // An individual's block begins, before its first row.
  virtual void individualBegin(std::int32_t individual) const = 0;
  virtual void individualRow(const IndividualTest& test, const IndividualRow& row) const = 0;

  // A test is complete and drew this many random numbers.
  virtual void testDone(std::uint64_t randomNumbers) const = 0;
};

}  // namespace ostrel
