/*
 * Formats the report's pair table, individual table and power tables on the report stream, and
 * sends progress lines over a separate call. Populations and individuals arrive as 0-based indices
 * and are shifted by one for nameOf. The event methods keep no count of what they have written, so
 * the layout rests on the order of events: a heading first, then its rows. writePowerTables is no
 * event; it reads a power matrix that must already be filled.
 */
#include "run/report_writer.h"

namespace ostrel {

void ReportWriter::pairTestsBegin() const {
  writeReport(out_, "\n Number of markers per pair of populations \n");
  writeReport(out_, "\n First population \tSecond population\t    Markers\t");
}

void ReportWriter::pairTestBegin(std::int32_t first, std::int32_t second, std::int32_t generationClass) const {
  // The precision cuts a name to four bytes and the width pads it to six columns, so "Norway"
  // shows as "  Norw".
  writeProgress(out_, "\n ... populations %6.4s and %6.4s, generation %d ... \n",
                nameOf(data_.populationNames, first + 1), nameOf(data_.populationNames, second + 1), generationClass);
}

void ReportWriter::sharedMarkers(std::int32_t first, std::int32_t second, std::int32_t markers) const {
  writeReport(out_, "\n   %10.8s           %10.8s            %10d", nameOf(data_.populationNames, first + 1),
              nameOf(data_.populationNames, second + 1), markers);
}

void ReportWriter::individualTestsBegin() const {
  writeReport(out_, "\n Individual     Sample     Source  MixGen  ObsRatio    Alpha      Power*  Markers");
}

void ReportWriter::sampleGroupBegin(std::int32_t generationClass, std::int32_t sample) const {
  writeProgress(out_, "\n Generation %d, population %d ... \n", generationClass, sample);
}

void ReportWriter::individualBegin(std::int32_t individual) const {
  writeReport(out_, "\n");
  writeProgress(out_, "\n ... individual %10.8s ... \n", nameOf(data_.individualNames, individual + 1));
}

void ReportWriter::individualRow(const IndividualTest& test, const IndividualRow& row) const {
  // A row starts with its newline and leaves its own line open, which lets the stars follow the
  // marker count directly.
  writeReport(out_, "\n");
  writeReport(out_, "%10.8s %10.8s %10.8s      %d    %7.4f    %7.4f    %7.4f     %d",
              nameOf(data_.individualNames, test.individual + 1), nameOf(data_.populationNames, test.sample + 1),
              nameOf(data_.populationNames, test.source + 1), test.generationClass, row.observedRatio, row.tailFraction,
              row.power, row.markers);
  writeReport(out_, "%s", row.stars);
}

void ReportWriter::testDone(std::uint64_t randomNumbers) const { countNumbersDone(out_, randomNumbers); }

void writePowerTables(const RunAnswers& answers, const OutputChannels& out, const GenotypeData& data,
                      const PowerMatrix& power) {
  writeReport(out, "\n Power of likelihood ratio tests for each pair of populations, significance level = %6.4f",
              answers.level);
  for (std::int32_t k = 0; k < answers.generationClasses; ++k) {
    if (k == 0) {
      writeReport(out, "\n\n Generation 0, (no mixture):\n");
    } else {
      writeReport(out, "\n\n Mixture generation %d:\n", k);
    }
    for (std::int32_t p = 0; p < data.nPopulations; ++p) {
      writeReport(out, "\n %5.4s  ", nameOf(data.populationNames, p + 1));
      for (std::int32_t q = 0; q < data.nPopulations; ++q) {
        // A population has no power against itself. The dash cell is nine characters wide, the
        // same as " %6.4f  " with a power such as 0.9500, so the columns stay aligned.
        if (q == p) {
          writeReport(out, "    -    ");
        } else {
          writeReport(out, " %6.4f  ", powerAt(power, p, q, k));
        }
      }
    }
  }
}

}  // namespace ostrel
