#pragma once
// The run's results as one self-contained HTML page: no network, no external
// script, style or font; inline SVG, inline CSS and a few lines of plain
// JavaScript for the hover texts of the heat maps.
#include <string>

#include "results/derived_results.h"
#include "results/run_results.h"

namespace ostrel {

// How to read each part of the page; the README says the same in the same words.
inline constexpr const char* kPowerMapNote =
    "Each square is the power of the test of one ordered pair of populations: the share of individuals "
    "simulated from the source population (column) whose genotypes reject the tested population (row) at the "
    "run's significance level. At mixture generation k the simulated individuals belong to that mixture "
    "class: first-generation hybrids of the two populations at k = 1, and one more generation of crossing back "
    "into the tested population at each further class. Bright squares (near 1) mark pairs that the markers tell "
    "apart well; dark squares (near 0) mark pairs between which an immigrant would go unnoticed. The diagonal "
    "is grey. Hover over a square for the full names, the power and the number of shared markers.";

inline constexpr const char* kFlaggedNote =
    "For each individual and generation class, the test against its best source (the other population with "
    "the lowest observed ratio, the strongest evidence against the sampled population) is listed when it "
    "carries stars: ** below the 1 % point and * below the 5 % point of the ratios simulated for members of "
    "the sample. The p-value is (count + 1) / (replications + 1), where count is the number of simulated "
    "members at or below the observed ratio; the q-value is its Benjamini-Hochberg adjustment over all tests "
    "of the generation class. About 5 % of all tests carry a star by chance: judge by the q-value. Sorted by "
    "p-value.";

inline constexpr const char* kLowestPNote =
    "One point per individual: its lowest p-value over the other populations, on a log scale, in the column "
    "of the population it was sampled in. Points below the dashed lines would be flagged at 5 % or 1 % "
    "against at least one population. The lowest of many p-values falls below these lines by chance more "
    "often than 5 % or 1 % of the time, so let the q-values decide. The smallest p-value a run can give is "
    "1 / (replications + 1).";

// The page: a header with the data file, the answers, the counts and the run time (the
// element with id "run-time" holds everything that differs between two runs of the same data:
// start, wall time, threads); one heat map per generation class with P x P cells, the P
// diagonal cells marked class "diag"; the flagged individuals (summaries whose best-source row
// carries stars) sorted by p-value; one plot per class of each individual's lowest p-value.
// Every name from the data is escaped. `derived` must come from deriveResults(input).
std::string htmlPageText(const ResultsInput& input, const DerivedResults& derived);

}  // namespace ostrel
