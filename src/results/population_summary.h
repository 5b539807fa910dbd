#pragma once
// What a reviewer asks first of every population: its members, how completely
// they are typed, how diverse it is, and how well the markers tell it from the
// others: the share of its members whose genotypes fit their own sample best,
// and where the others fit best.
#include <cstdint>
#include <vector>

#include "data/genotype_data.h"
#include "data/population_counts.h"

namespace ostrel {

struct PopulationSummary {
  std::int32_t population = 0;
  std::int32_t members = 0;
  double typedMarkersMedian = 0.0;  // over the members: markers each is typed at
  double missingShare = 0.0;        // 1 - typed genotypes / (members x markers)
  // Mean over the markers it has data at of Nei's unbiased 2n / (2n - 1) x (1 - sum of squared
  // allele frequencies), n its typed members there (markers with one typed member left out);
  // NaN where no marker has two.
  double expectedHeterozygosity = 0.0;
  // Per population: members of this one whose genotypes are likeliest in that one, by the
  // pure genotype probabilities the tests use (each member counted in its own sample, as in its
  // tests, and every allele carrying the model's prior weight), at the markers the member is typed at and every
  // population has data at; ties go to the first population in the order of the data. Members with no such marker are
  // in none.
  std::vector<std::int32_t> fitsBest;
  double selfAssignment = 0.0;  // fitsBest[population] / members assigned; NaN when none is
};

// One summary per population, in the order of the data, on `threads` threads
// (the summaries do not depend on how many).
std::vector<PopulationSummary> summarizePopulations(const GenotypeData& data, const PopulationCounts& counts,
                                                    std::int32_t threads = 1);

}  // namespace ostrel
