/*
 * Turns the p-values of an individual's tests into one decision per summary. callIndividuals first
 * folds the tests into one p-value with simesCombination, then has qValuesByClass adjust these
 * p-values within each generation class. The flag and the direction are set in a last pass,
 * because a q-value depends on its whole class. Monte-Carlo and analytic figures take the same two
 * steps side by side, and callCode reads only the finished summary.
 */
#include "results/individual_calls.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "results/q_values.h"

namespace ostrel {

double simesCombination(std::vector<double> pValues) {
  // NaN must be caught before the sort, as it breaks the ordering std::sort requires.
  for (const double p : pValues) {
    if (std::isnan(p)) return std::numeric_limits<double>::quiet_NaN();
  }
  std::sort(pValues.begin(), pValues.end());
  const auto m = static_cast<double>(pValues.size());
  double combined = 1.0;
  for (std::size_t j = 0; j < pValues.size(); ++j) {
    // For 0.01, 0.012 and 0.9 the candidates are 0.03, 0.018 and 0.9, so the result is 0.018.
    // Starting from 1 caps the result and covers the empty family.
    combined = std::min(combined, m / static_cast<double>(j + 1) * pValues[j]);
  }
  return combined;
}

namespace {

// BH over the summaries of each class, from their p-values (NaN stays NaN).
void qValuesByClass(std::vector<IndividualSummary>& summaries, double IndividualSummary::*p,
                    double IndividualSummary::*q) {
  std::size_t start = 0;
  while (start < summaries.size()) {
    std::size_t end = start;
    std::vector<double> pValues;
    std::vector<std::size_t> at;
    // A class is one unbroken run of summaries; if its summaries were scattered, each run would be
    // adjusted as a family of its own.
    while (end < summaries.size() && summaries[end].generationClass == summaries[start].generationClass) {
      if (!std::isnan(summaries[end].*p)) {
        pValues.push_back(summaries[end].*p);
        at.push_back(end);
      }
      ++end;
    }
    const std::vector<double> qValues = benjaminiHochberg(pValues);
    for (std::size_t n = 0; n < at.size(); ++n) summaries[at[n]].*q = qValues[n];
    start = end;
  }
}

}  // namespace

void callIndividuals(const ResultsInput& input, double fdr, DerivedResults& derived) {
  constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
  const std::size_t slots = input.data.nPopulations > 1 ? static_cast<std::size_t>(input.data.nPopulations - 1) : 1;
  std::vector<double> monteCarlo;
  std::vector<double> analytic;
  for (IndividualSummary& summary : derived.summaries) {
    summary.pIndividual = summary.qIndividual = kNone;
    summary.pIndividualAnalytic = summary.qIndividualAnalytic = kNone;
    if (!summary.strongestRow) continue;
    // An individual's rows against every source follow one another, `slots` of them.
    const std::size_t start = *summary.strongestRow / slots * slots;
    monteCarlo.clear();
    analytic.clear();
    // With 4 populations there are 3 slots, so a strongest row of 7 gives start 6 and the rows 6,
    // 7 and 8.
    for (std::size_t n = start; n < start + slots; ++n) {
      monteCarlo.push_back(derived.figures[n].pValue);
      if (derived.analytic) analytic.push_back(derived.analytic->rows[n].pValue);
    }
    if (input.info.simulated) summary.pIndividual = simesCombination(monteCarlo);
    if (derived.analytic) summary.pIndividualAnalytic = simesCombination(analytic);
  }
  qValuesByClass(derived.summaries, &IndividualSummary::pIndividual, &IndividualSummary::qIndividual);
  qValuesByClass(derived.summaries, &IndividualSummary::pIndividualAnalytic, &IndividualSummary::qIndividualAnalytic);
  for (IndividualSummary& summary : derived.summaries) {
    const double q = derived.analytic ? summary.qIndividualAnalytic : summary.qIndividual;
    summary.flagged = summary.strongestRow.has_value() && q < fdr;  // false for NaN
    summary.direction =
        summary.strongestRow ? directionOf(input.rows[*summary.strongestRow].row) : Direction::kAtypicalOfSampleOnly;
  }
}

std::string_view callCode(const IndividualSummary& summary) {
  if (!summary.flagged) return "none";
  return summary.direction == Direction::kCloserToSource ? "immigrant_or_hybrid" : "atypical_of_sample";
}

}  // namespace ostrel
