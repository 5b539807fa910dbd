#pragma once
// The run's results as one self-contained HTML page: no network, no external
// script, style or font; inline SVG drawn here, and the style sheet and the
// script from src/results/page, embedded at build time.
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
    "into the tested population at each further class. The colour shows 1 - power, the share of such "
    "individuals the test misses, on a log scale: powers of 0, 0.9, 0.99 and 0.999 lie equally far apart, and "
    "the brightest yellow stands for 1 - 1 / replications or more, as close to 1 as the replications can tell "
    "(in an analytic run, which simulates nothing, for 1 - 10^-d, d from 2 to 6 the decade of its largest "
    "power). "
    "Dark squares mark pairs between which an immigrant would often go unnoticed. The diagonal is grey. Hover "
    "over a square for the full names, the power and the number of shared markers.";

inline constexpr const char* kNewPowerNote =
    "With the analytic figures the maps come twice. Power for new individuals (power_new), shown first, is the "
    "power a real immigrant or hybrid meets: the simulated individual takes the tested individual's place in "
    "its sample's allele counts, and it comes from the source population itself, not from the source sample's "
    "estimated frequencies, which it would fit better than a newcomer does. Power of the model (report) is the "
    "report's power: an individual drawn from the estimated frequencies and counted in no sample. Both use the "
    "report's critical value. The power for new individuals is usually the lower, most where populations have "
    "few typed members or the test few markers.";

inline constexpr const char* kFlaggedNote =
    "Each individual is tested against every other population, all under one null: a member of its sample. "
    "Its tests of a generation class are combined into one p-value, p_individual, by Simes' rule (the smallest "
    "of m / j times its j-th smallest p-value, valid for tests that depend on one another positively, as "
    "these do), and p_individual is adjusted by Benjamini-Hochberg over the individuals of the class: "
    "q_individual, the false discovery rate at which the individual would be called. Its strongest test, the "
    "one with the lowest p-value over the other populations (among equal p-values the lowest observed ratio), "
    "is its row here, its point in the plots below and its row in individual_summary.tsv. The p-value of a test "
    "is (count + 1) / (replications + 1), where count is the number of simulated members at or below the "
    "observed ratio; its q-value is the Benjamini-Hochberg adjustment over all tests of the generation class. "
    "The report's stars, ** and * for a single test's p below 0.01 and 0.05, are shown as such: about 5 % of "
    "all tests carry one by chance, so they do not decide the call. A small population has fewer than 5 typed "
    "members at most of the markers it has data at; its allele frequencies are rough, so a test that involves "
    "one is marked. Sorted by q_individual.";

inline constexpr const char* kCandidatesNote =
    "The strongest test's observed ratio is negative: the individual's genotypes are likelier in the source "
    "than in its sample, so it may be an immigrant from the source or a hybrid with it.";

inline constexpr const char* kAtypicalNote =
    "The strongest test's observed ratio is positive: the individual is unusual for its sample, yet no sampled "
    "population fits it better, so no source is named. It may come from a population that was not sampled, be "
    "a sample mix-up or a relative of other members.";

inline constexpr const char* kPValueFloorNote =
    "The smallest p-value a run can give is 1 / (replications + 1). A test alone at that p-value gets a "
    "q-value of about tests / (replications + 1), where tests is the number of tests of its generation class, "
    "so with thousands of tests no q-value falls far below that unless many tests share the smallest "
    "p-values. To let a single strong result reach a q-value of 0.05, the replications must exceed about 20 "
    "times the tests of a class; when that is beyond the 10000 replications the program allows, a q-value "
    "near tests / (replications + 1) at the smallest p-value is a limit of the replications, not weak "
    "evidence.";

inline constexpr const char* kAnalyticNote =
    "Here the p-values, q-values and powers of the list and the plots are analytic: the probability that a "
    "member of the sample has an observed ratio at or below this one, found from the genotype probabilities at "
    "every marker without simulation, exactly by going through every attainable sum (method exact) or by the "
    "saddlepoint approximation (method saddlepoint, a few per cent off in relative terms). They have no floor "
    "at 1 / (replications + 1), so a strong result gets the small p-value and q-value it deserves, and the "
    "individual's p_individual and q_individual are formed from them. The Monte-Carlo p-value, q-value, power "
    "and stars stand beside them (NA without a simulation).";

inline constexpr const char* kLowestPNote =
    "One point per individual: the p-value of its strongest test, on a log scale, in the column of the "
    "population it was sampled in. The coloured points are the flagged individuals, the rows of the lists "
    "above: red for immigrant or hybrid candidates, orange for those atypical of their sample. The dashed lines "
    "at 5 % and 1 % are the levels of a single test's stars; the lowest of many p-values falls below them by "
    "chance more often than 5 % or 1 % of the time, which is why q_individual decides.";

// The page: a header with the data file, the answers, the counts and the run time (the
// element with id "run-time" holds everything that differs between two runs of the same data:
// start, wall time, threads); one heat map per generation class with P x P cells, the P
// diagonal cells marked class "diag"; the flagged individuals (IndividualSummary::flagged) sorted
// by q_individual in two lists, immigrant or hybrid candidates (id "flagged-table") and those atypical
// of their sample (id "atypical-table"), each row with data-row (its index into the rows); one plot per class
// of each individual's strongest test, the flagged points of class "flagged" with the same data-row.
// Every name from the data is escaped. `derived` must come from deriveResults(input).
std::string htmlPageText(const ResultsInput& input, const DerivedResults& derived);

}  // namespace ostrel
