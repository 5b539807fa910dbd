#pragma once
// The page's section on the populations: the table of populations.tsv and a
// heat map of where each population's members fit best (best_fit.tsv).
#include <string>
#include <vector>

#include "results/population_summary.h"
#include "results/run_results.h"

namespace ostrel {

inline constexpr const char* kPopulationsNote =
    "Members, the median number of markers a member is typed at, the share of missing genotypes, the "
    "expected heterozygosity (Nei's unbiased estimate, the mean over the markers the population has data at) "
    "and the self-assignment: the share of members whose genotypes are likeliest in their own sample among "
    "all populations, by the genotype probabilities the tests use (each member counted in its own sample, as "
    "in its tests), at the markers the member is typed at and every population has data at. The map shows, "
    "for the members of each population (row), the share whose genotypes are likeliest in each population "
    "(column): a dark diagonal means the markers tell the populations apart.";

// The section (id "populations"), with the table (id "populations-table") and the map (an svg of
// class "fitmap" with one rect per pair of populations).
void appendPopulationsSection(std::string& page, const ResultsInput& input,
                              const std::vector<PopulationSummary>& summaries);

}  // namespace ostrel
