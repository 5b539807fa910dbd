/*
 * Formats the lines of the pair tests and the individual tests, sending table text through
 * writeReport and running status through writeProgress. Table rows open with a newline instead of
 * ending with one, so text can still be appended to the current row.
 */
#include "analysis/report_lines.h"

namespace ostrel {

void writePairsHeading(const OutputChannels& out) {
  writeReport(out, "\n Number of markers per pair of populations \n");
  writeReport(out, "\n First population \tSecond population\t    Markers\t");
}

void writePairProgress(const OutputChannels& out, const GenotypeData& data, std::int32_t i, std::int32_t j,
                       std::int32_t k) {
  // Population indices count from 0, while nameOf is given the index plus one. The format cuts
  // names to four characters and pads them to six.
  writeProgress(out, "\n ... populations %6.4s and %6.4s, generation %d ... \n", nameOf(data.populationNames, i + 1),
                nameOf(data.populationNames, j + 1), k);
}

void writeSharedMarkersLine(const OutputChannels& out, const GenotypeData& data, const PopulationCounts& counts,
                            std::int32_t i, std::int32_t j) {
  // Names are cut to eight characters here, so longer ones that share their first eight print
  // alike.
  writeReport(out, "\n   %10.8s           %10.8s            %10d", nameOf(data.populationNames, i + 1),
              nameOf(data.populationNames, j + 1), sharedMarkers(data, counts, i, j));
}

void writeIndividualHeading(const OutputChannels& out) {
  writeReport(out, "\n Individual     Sample     Source  MixGen  ObsRatio    Alpha      Power*  Markers");
}

void writeClassPopulationProgress(const OutputChannels& out, std::int32_t s, std::int32_t g) {
  writeProgress(out, "\n Generation %d, population %d ... \n", s, g);
}

void writeIndividualStart(const OutputChannels& out, const GenotypeData& data, std::int32_t individual) {
  writeReport(out, "\n");
  writeProgress(out, "\n ... individual %10.8s ... \n", nameOf(data.individualNames, individual + 1));
}

void writeIndividualRow(const OutputChannels& out, const GenotypeData& data, const IndividualTest& test,
                        const IndividualRow& row) {
  writeReport(out, "\n");
  writeReport(out, "%10.8s %10.8s %10.8s      %d    %7.4f    %7.4f    %7.4f     %d",
              nameOf(data.individualNames, test.individual + 1), nameOf(data.populationNames, test.sample + 1),
              nameOf(data.populationNames, test.source + 1), test.generationClass, row.observedRatio, row.alpha,
              row.power, row.markers);
  // Completes the row just written; the stars bring their own leading spaces, and an empty string
  // leaves the row as it is.
  writeReport(out, "%s", row.stars);
}

}  // namespace ostrel
