/*
 * Turns the raw rows of a run into p-values, q-values and one summary per individual and class.
 * deriveResults first proves that the rows follow the rebuilt test schedule; the later steps then
 * find an individual's or a class's rows by position alone. useAnalyticFigures works on the
 * summaries it finds, so it must run after deriveResults. Both finish with callIndividuals, once
 * the strongest rows are settled.
 */
#include "results/derived_results.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "analysis/schedule.h"
#include "results/individual_calls.h"
#include "results/q_values.h"

namespace ostrel {
namespace {

// Guards the sizes that later code indexes by. Replications are checked even for a run without a
// simulation.
std::optional<std::string> checkExtents(const ResultsInput& input) {
  const std::int32_t classes = classesToTest(input.info.answers.generationClasses);
  if (input.info.answers.replications < 1) return "the run has no replications";
  if (input.power.nPopulations != input.data.nPopulations || input.power.generationClasses != classes) {
    return "the power matrix does not match the run's populations and generation classes";
  }
  if (input.counts.popMembers.size() != static_cast<std::size_t>(input.data.nPopulations)) {
    return "the population counts do not match the data";
  }
  return std::nullopt;
}

// The order of a summary's candidates: lower p-value first, then lower ratio.
bool strongerThan(const IndividualRow& row, const RowFigures& figures, const IndividualRow& other,
                  const RowFigures& otherFigures) {
  // Equal counts give exactly equal p-values, so comparing doubles for equality is sound here.
  // When both are NaN, as without a simulation, the result is false and the earlier row stays.
  if (figures.pValue != otherFigures.pValue) return figures.pValue < otherFigures.pValue;
  return row.observedRatio < other.observedRatio;
}

}  // namespace

// Expects figures.rows to be parallel to input.rows and the summaries to come from deriveResults
// on the same input.
void useAnalyticFigures(const ResultsInput& input, AnalyticFigures figures, DerivedResults& derived) {
  derived.analytic = std::move(figures);
  std::vector<AnalyticRowFigures>& analytic = derived.analytic->rows;
  // q-values per class: the rows of a class are one block of the table.
  std::size_t classStart = 0;
  // Each pass takes in at least one row, since the row at classStart matches its own class, so the
  // loop ends.
  while (classStart < analytic.size()) {
    std::size_t classEnd = classStart;
    std::vector<double> pValues;
    while (classEnd < analytic.size() &&
           input.rows[classEnd].test.generationClass == input.rows[classStart].test.generationClass) {
      pValues.push_back(analytic[classEnd].pValue);
      ++classEnd;
    }
    const std::vector<double> qValues = benjaminiHochberg(pValues);
    for (std::size_t n = classStart; n < classEnd; ++n) analytic[n].qValue = qValues[n - classStart];
    classStart = classEnd;
  }
  // At least 1, to keep the division below defined. With 5 populations there are 4 slots: a
  // strongest row of 10 rounds down to 8, and rows 8 to 11 compete.
  const std::size_t slots = input.data.nPopulations > 1 ? static_cast<std::size_t>(input.data.nPopulations - 1) : 1;
  for (IndividualSummary& summary : derived.summaries) {
    // With a single population there is no test to choose from, and the summary stays without a
    // row.
    if (!summary.strongestRow) continue;
    // An individual's rows against every source follow one another, `slots` of them.
    const std::size_t start = *summary.strongestRow / slots * slots;
    std::size_t strongest = start;
    for (std::size_t n = start + 1; n < start + slots; ++n) {
      // The same order as strongerThan, on the analytic p-values. Only a strictly better row takes
      // over, so full ties keep the first in population order.
      if (analytic[n].pValue != analytic[strongest].pValue) {
        if (analytic[n].pValue < analytic[strongest].pValue) strongest = n;
      } else if (input.rows[n].row.observedRatio < input.rows[strongest].row.observedRatio) {
        strongest = n;
      }
    }
    summary.strongestRow = strongest;
  }
  // Repeats the calls deriveResults made, because the strongest rows may have moved and the
  // analytic figures are now in place.
  callIndividuals(input, input.info.fdr, derived);
}

// A null pointer counts as no stars. The view points into the row's own characters and must not
// outlive them.
std::string_view starsOf(const IndividualRow& row) {
  std::string_view stars = row.stars != nullptr ? row.stars : "";
  while (!stars.empty() && stars.front() == ' ') stars.remove_prefix(1);
  return stars;
}

// A ratio of exactly 0 counts as atypical only: the source must fit strictly better to be pointed
// to.
Direction directionOf(const IndividualRow& row) {
  return row.observedRatio < 0.0 ? Direction::kCloserToSource : Direction::kAtypicalOfSampleOnly;
}

std::vector<bool> smallPopulationsOf(const PopulationCounts& counts) {
  std::vector<bool> small(static_cast<std::size_t>(counts.nPopulations), false);
  for (std::int32_t p = 0; p < counts.nPopulations; ++p) {
    std::int32_t withData = 0;
    std::int32_t fewTyped = 0;
    for (std::int32_t m = 0; m < counts.nMarkers; ++m) {
      const std::int32_t typed = counts.indcount[popMarker(counts, p, m)];
      // A marker without any typed member says nothing about thin typing, so it counts on neither
      // side.
      if (typed == 0) continue;
      ++withData;
      if (typed < kFewTypedMembers) ++fewTyped;
    }
    // More than half, strictly: of 10 markers with data, 5 thinly typed ones do not make the
    // population small, 6 do. No data at all needs its own test, as 0 > 0 is false.
    small[static_cast<std::size_t>(p)] = withData == 0 || 2 * fewTyped > withData;
  }
  return small;
}

std::int32_t markersTyped(const GenotypeData& data, std::int32_t individual) {
  std::int32_t typed = 0;
  for (std::int32_t m = 0; m < data.nMarkers; ++m) typed += isTyped(data, individual, m) ? 1 : 0;
  return typed;
}

// When a message is returned, `derived` may be partly filled and should not be used.
std::optional<std::string> deriveResults(const ResultsInput& input, DerivedResults& derived) {
  if (auto problem = checkExtents(input)) return problem;
  const GenotypeData& data = input.data;
  const std::vector<IndividualResult>& rows = input.rows;
  const std::int32_t replications = input.info.answers.replications;

  // Rebuilt from the answers and the data, not read from the rows, so it can serve as a check on
  // them. The individual tests start at firstIndividualTest.
  const TestSchedule schedule = scheduleTests(input.info.answers, data, input.counts);
  const std::size_t tests = schedule.tests.size() - schedule.firstIndividualTest;
  if (rows.size() < tests) return "the individual table has fewer rows than the run has tests";
  if (rows.size() > tests) return "the individual table has more rows than the run has tests";

  derived.figures.assign(rows.size(), RowFigures{});
  derived.summaries.clear();
  derived.smallPopulations = smallPopulationsOf(input.counts);
  const auto small = [&](std::int32_t p) { return derived.smallPopulations[static_cast<std::size_t>(p)]; };
  // Rows per individual, one for every other population.
  const auto slots = static_cast<std::size_t>(data.nPopulations - 1);
  if (slots == 0) {
    // One population: its members are listed, tested against no source.
    for (std::int32_t s = 0; s < schedule.classes; ++s) {
      for (const std::int32_t i : input.counts.popMembers.front()) {
        derived.summaries.push_back(IndividualSummary{s, 0, i, markersTyped(data, i), std::nullopt, false});
      }
    }
  }
  for (std::size_t next = 0; next < rows.size(); ++next) {
    const ScheduledTest& scheduled = schedule.tests[schedule.firstIndividualTest + next];
    const IndividualTest& test = rows[next].test;
    // All four fields must match. The blocks per individual and per class, here and in
    // useAnalyticFigures, rest on this order.
    if (test.generationClass != scheduled.generationClass || test.sample != scheduled.first ||
        test.individual != scheduled.individual || test.source != scheduled.second) {
      return "row " + std::to_string(next + 1) + " of the individual table is out of the report's order";
    }
    // An individual's rows against every source follow one another: the first opens its summary.
    if (next % slots == 0) {
      derived.summaries.push_back(IndividualSummary{scheduled.generationClass, scheduled.first, scheduled.individual,
                                                    markersTyped(data, scheduled.individual), std::nullopt, false});
    }
    IndividualSummary& summary = derived.summaries.back();
    RowFigures& figures = derived.figures[next];
    if (input.info.simulated) {
      figures.count = rows[next].row.tailCount;
      // Counting the observed value as one more draw keeps p above 0: with 9999 replications a
      // count of 0 gives 0.0001 and a count of 499 gives 0.05.
      figures.pValue = static_cast<double>(figures.count + 1) / static_cast<double>(replications + 1);
    } else {
      figures.pValue = std::numeric_limits<double>::quiet_NaN();
    }
    figures.fewTyped = small(test.sample) || small(test.source);
    // The figures of this row must be set before the comparison. An individual's first row is
    // taken without one, as there is nothing yet to compare with.
    if (!summary.strongestRow || strongerThan(rows[next].row, figures, rows[*summary.strongestRow].row,
                                              derived.figures[*summary.strongestRow])) {
      summary.strongestRow = next;
    }
  }

  // Without p-values there is nothing to adjust, so the q-values become NaN too and the class loop
  // is skipped. The calls are still made.
  if (!input.info.simulated) {
    for (RowFigures& figures : derived.figures) figures.qValue = std::numeric_limits<double>::quiet_NaN();
    callIndividuals(input, input.info.fdr, derived);
    return std::nullopt;
  }
  // q-values per class: the rows of a class are one block of the table.
  std::size_t classStart = 0;
  while (classStart < rows.size()) {
    std::size_t classEnd = classStart;
    std::vector<double> pValues;
    while (classEnd < rows.size() && rows[classEnd].test.generationClass == rows[classStart].test.generationClass) {
      pValues.push_back(derived.figures[classEnd].pValue);
      ++classEnd;
    }
    // The adjustment depends on how many tests are ranked together, so each class goes in whole
    // and alone. For p-values 0.01, 0.02 and 0.9 the q-values are 0.03, 0.03 and 0.9.
    const std::vector<double> qValues = benjaminiHochberg(pValues);
    for (std::size_t n = classStart; n < classEnd; ++n) derived.figures[n].qValue = qValues[n - classStart];
    classStart = classEnd;
  }
  callIndividuals(input, input.info.fdr, derived);
  return std::nullopt;
}

}  // namespace ostrel
