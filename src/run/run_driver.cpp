#include "run/run_driver.h"

#include <cstdio>

#include "analysis/individual_tests.h"
#include "analysis/pairwise_power.h"
#include "data/data_listing.h"
#include "data/genotype_loader.h"
#include "data/population_counts.h"
#include "model/uniform_random.h"
#include "run/final_prompt.h"
#include "run/parameter_dialogue.h"
#include "run/report_frame.h"
#include "util/output.h"

namespace ostrel {

void runOstrel() {
  const RunParameters params = askParameters(stdin, stdout);
  const OutputChannels out{stdout, params.outputFile};
  const AnalysisSettings settings{params.generations, params.replications, params.alpha, params.alphaDivisor};

  PopulationCounts counts;
  ReplicateArrays arrays;
  PowerMatrix power;
  UniformRandom rng;

  writeProgress(out, "\n Reading data file ... \n");
  const GenotypeData data = loadGenotypeData(params.inputFile, [&](const GenotypeData& loaded) {
    allocatePopulationCounts(loaded, counts);
    allocateReplicateArrays(arrays, settings.replications);
    allocatePowerMatrix(power, loaded.nPopulations, settings.generations);
  });
  if (data.shortLineCount > 0) {
    writeConsole(out, "\n Warning: %d data lines with fewer than five fields were skipped (the first is line %d).\n",
                 data.shortLineCount, data.firstShortLine);
  }
  buildPopulationMembers(data, counts);

  writeReport(out, "\n%s\n", params.comment.c_str());
  writeProgress(out, "\n Writing out data ... \n");
  writeDataListing(data, counts, out.report, params.printData);
  writeReport(out, "%s", kBanner);
  writeReport(out, "\n\n Analyses of data for %d individuals and %d polymorphisms.", data.nIndividuals,
              data.nMarkers);
  writeReport(out, "\n\n Testing for %d generations into the past; %d iterations per test.\n",
              settings.generations - 1, settings.replications);
  countAlleles(data, counts);

  writeReport(out, "%s", kSeparator);
  writeProgress(out, "\n Counting markers and calculating power for population pairs ... \n");
  pairwisePowerAnalysis(settings, out, data, counts, arrays, power, rng);
  writeReport(out, "%s", kSeparator);
  writePowerTables(settings, out, data, power);
  writeReport(out, "%s", kSeparator);
  writeProgress(out, "\n Starting analyses for individuals ... \n");
  individualAncestryTests(settings, out, data, counts, arrays, power, rng);

  writeReport(out, "\n\n * Significance level for power tests is: %6.4f\n", settings.alpha);
  writeReport(out, "%s", kClosing);
  // The final prompt reports a failed write in place of the completion message.
  if (flushReport(out.report)) {
    writeProgress(out, "\n\n\n Ostrel has completed its run successfully. \n\n\n");
  }
  waitForQuit(out.report);
}

}  // namespace ostrel
