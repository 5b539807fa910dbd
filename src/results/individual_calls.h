#pragma once
// One decision per individual and generation class. An individual is tested against
// every other population, all under the one null "a member of its sample": Simes'
// combination of those tests gives it one p-value, and the Benjamini-Hochberg
// adjustment over the individuals of the class its q-value. An individual is called
// when that q-value is below the run's false-discovery rate.
#include <cstddef>
#include <string_view>
#include <vector>

#include "results/derived_results.h"
#include "results/run_results.h"

namespace ostrel {

// Simes' combined p-value of a family: min over ranks j of (m / j) * p_(j), at most 1. It is
// valid when the tests are independent or positively dependent, as tests sharing one null and
// one sample term are; it never exceeds the Bonferroni bound m * p_min. NaN when any p is NaN;
// 1 for an empty family.
double simesCombination(std::vector<double> pValues);

// Fills every summary's p_individual and q_individual (analytic and Monte-Carlo where each
// exists) and its call: flagged when the leading q_individual (the analytic one when the run has
// analytic figures) is below `fdr`; an immigrant or hybrid candidate when its strongest test's
// observed ratio is negative, atypical of its sample otherwise.
void callIndividuals(const ResultsInput& input, double fdr, DerivedResults& derived);

// The call column's values: immigrant_or_hybrid, atypical_of_sample, none.
std::string_view callCode(const IndividualSummary& summary);

}  // namespace ostrel
