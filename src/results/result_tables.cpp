#include "results/result_tables.h"

#include <cmath>

#include "analysis/test_outcomes.h"
#include "results/individual_calls.h"
#include "util/control_bytes.h"
#include "util/number_text.h"

namespace ostrel {
namespace {

// Appends fields to one line and writes the line when it is complete.
struct TableLine {
  std::string text;
  bool started = false;

  void separate() {
    if (started) text += '\t';
    started = true;
  }
  TableLine& field(std::string_view value) {
    separate();
    text += value;
    return *this;
  }
  TableLine& number(double value) {
    separate();
    appendShortest(text, value);
    return *this;
  }
  // A Monte-Carlo figure: NA when the run simulated nothing (NaN).
  TableLine& measured(double value) {
    if (std::isnan(value)) return field("NA");
    return number(value);
  }
  TableLine& integer(std::int64_t value) {
    separate();
    appendInteger(text, value);
    return *this;
  }
  bool writeTo(std::FILE* out) {
    text += '\n';
    const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    text.clear();
    started = false;
    return written;
  }
};

constexpr std::string_view kNotAvailable = "NA";

// Names as the tables show them: control bytes escaped (\x1b), so none reaches a terminal raw.
std::string populationName(const ResultsInput& input, std::int32_t p) {
  return withControlBytesEscaped(nameOf(input.data.populationNames, p + 1));
}

std::string individualName(const ResultsInput& input, std::int32_t i) {
  return withControlBytesEscaped(nameOf(input.data.individualNames, i + 1));
}

std::int32_t classesOf(const ResultsInput& input) { return classesToTest(input.info.answers.generationClasses); }

// Logical values as R and pandas read them without help.
std::string_view yesNo(bool value) { return value ? "TRUE" : "FALSE"; }

// The analytic figures of row n: p_analytic q_analytic power_analytic power_new method_analytic, or NA.
void analyticRowFields(TableLine& line, const DerivedResults& derived, std::size_t n, bool withPower) {
  if (!derived.analytic) {
    line.field(kNotAvailable).field(kNotAvailable);
    if (withPower) line.field(kNotAvailable).field(kNotAvailable);
    line.field(kNotAvailable);
    return;
  }
  const AnalyticRowFigures& figures = derived.analytic->rows[n];
  line.number(figures.pValue).number(figures.qValue);
  if (withPower) line.number(figures.power).number(figures.powerNew);
  line.field(tailMethodName(figures.method));
}

}  // namespace

std::string_view directionCode(Direction direction) {
  return direction == Direction::kCloserToSource ? "closer_to_source" : "atypical_of_sample_only";
}

bool writePairMarkersTable(std::FILE* out, const ResultsInput& input) {
  TableLine line;
  bool ok = line.field("population_a").field("population_b").field("shared_markers").writeTo(out);
  for (std::int32_t i = 0; i < input.data.nPopulations && ok; ++i) {
    for (std::int32_t j = i + 1; j < input.data.nPopulations && ok; ++j) {
      ok = line.field(populationName(input, i))
               .field(populationName(input, j))
               .integer(sharedMarkers(input.data, input.counts, i, j))
               .writeTo(out);
    }
  }
  return ok;
}

bool writePowerTable(std::FILE* out, const ResultsInput& input, const DerivedResults& derived) {
  const std::int32_t populations = input.data.nPopulations;
  // The shared markers of every pair, counted once rather than once per class.
  std::vector<std::int32_t> shared(static_cast<std::size_t>(populations) * static_cast<std::size_t>(populations), 0);
  for (std::int32_t i = 0; i < populations; ++i) {
    for (std::int32_t j = i + 1; j < populations; ++j) {
      const std::int32_t count = sharedMarkers(input.data, input.counts, i, j);
      shared[static_cast<std::size_t>(i * populations + j)] = count;
      shared[static_cast<std::size_t>(j * populations + i)] = count;
    }
  }
  TableLine line;
  bool ok = line.field("generation")
                .field("tested")
                .field("source")
                .field("shared_markers")
                .field("critical_value")
                .field("power")
                .field("critical_value_analytic")
                .field("power_analytic")
                .field("power_new")
                .field("method_analytic")
                .writeTo(out);
  for (std::int32_t k = 0; k < classesOf(input) && ok; ++k) {
    for (std::int32_t p = 0; p < populations && ok; ++p) {
      for (std::int32_t q = 0; q < populations && ok; ++q) {
        if (q == p) continue;
        const std::int32_t markers = shared[static_cast<std::size_t>(p * populations + q)];
        line.integer(k).field(populationName(input, p)).field(populationName(input, q)).integer(markers);
        if (markers > 0) {
          line.measured(criticalAt(input.power, p, q, k));
        } else {
          line.field(kNotAvailable);
        }
        line.measured(powerAt(input.power, p, q, k));
        if (derived.analytic) {
          const AnalyticPowerCell& cell = derived.analytic->cells[powerCell(input.power, p, q, k)];
          if (markers > 0) {
            line.number(cell.critical);
          } else {
            line.field(kNotAvailable);
          }
          line.number(cell.power).number(cell.powerNew).field(tailMethodName(cell.method));
        } else {
          line.field(kNotAvailable).field(kNotAvailable).field(kNotAvailable).field(kNotAvailable);
        }
        ok = line.writeTo(out);
      }
    }
  }
  return ok;
}

bool writeIndividualsTable(std::FILE* out, const ResultsInput& input, const DerivedResults& derived) {
  TableLine line;
  bool ok = line.field("individual")
                .field("sample")
                .field("source")
                .field("generation")
                .field("obs_ratio")
                .field("alpha")
                .field("p_value")
                .field("q_value")
                .field("power")
                .field("markers")
                .field("stars")
                .field("small_population")
                .field("p_analytic")
                .field("q_analytic")
                .field("power_analytic")
                .field("power_new")
                .field("method_analytic")
                .writeTo(out);
  for (std::size_t n = 0; n < input.rows.size() && ok; ++n) {
    const IndividualTest& test = input.rows[n].test;
    const IndividualRow& row = input.rows[n].row;
    const RowFigures& figures = derived.figures[n];
    line.field(individualName(input, test.individual))
        .field(populationName(input, test.sample))
        .field(populationName(input, test.source))
        .integer(test.generationClass)
        .number(row.observedRatio)
        .measured(row.tailFraction)
        .measured(figures.pValue)
        .measured(figures.qValue)
        .measured(row.power)
        .integer(row.markers)
        .field(input.info.simulated ? starsOf(row) : kNotAvailable)
        .field(yesNo(figures.fewTyped));
    analyticRowFields(line, derived, n, true);
    ok = line.writeTo(out);
  }
  return ok;
}

bool writeIndividualSummaryTable(std::FILE* out, const ResultsInput& input, const DerivedResults& derived) {
  TableLine line;
  bool ok = line.field("individual")
                .field("sample")
                .field("generation")
                .field("markers_typed")
                .field("source")
                .field("obs_ratio")
                .field("p_value")
                .field("q_value")
                .field("power")
                .field("stars")
                .field("direction")
                .field("small_population")
                .field("p_analytic")
                .field("q_analytic")
                .field("power_analytic")
                .field("power_new")
                .field("method_analytic")
                .field("p_individual")
                .field("q_individual")
                .field("call")
                .field("p_individual_monte_carlo")
                .field("q_individual_monte_carlo")
                .writeTo(out);
  for (const IndividualSummary& summary : derived.summaries) {
    if (!ok) break;
    line.field(individualName(input, summary.individual))
        .field(populationName(input, summary.sample))
        .integer(summary.generationClass)
        .integer(summary.markersTyped);
    if (summary.strongestRow) {
      const IndividualResult& strongest = input.rows[*summary.strongestRow];
      const RowFigures& figures = derived.figures[*summary.strongestRow];
      line.field(populationName(input, strongest.test.source))
          .number(strongest.row.observedRatio)
          .measured(figures.pValue)
          .measured(figures.qValue)
          .measured(strongest.row.power)
          .field(input.info.simulated ? starsOf(strongest.row) : kNotAvailable)
          .field(directionCode(directionOf(strongest.row)))
          .field(yesNo(figures.fewTyped));
      analyticRowFields(line, derived, *summary.strongestRow, true);
    } else {
      line.field(kNotAvailable)
          .field(kNotAvailable)
          .field(kNotAvailable)
          .field(kNotAvailable)
          .field(kNotAvailable)
          .field("")
          .field(kNotAvailable)
          .field(yesNo(derived.smallPopulations[static_cast<std::size_t>(summary.sample)]))
          .field(kNotAvailable)
          .field(kNotAvailable)
          .field(kNotAvailable)
          .field(kNotAvailable)
          .field(kNotAvailable);
    }
    // The call's own figures lead: the analytic ones when the run has them.
    if (derived.analytic) {
      line.measured(summary.pIndividualAnalytic).measured(summary.qIndividualAnalytic);
    } else {
      line.measured(summary.pIndividual).measured(summary.qIndividual);
    }
    line.field(callCode(summary)).measured(summary.pIndividual).measured(summary.qIndividual);
    ok = line.writeTo(out);
  }
  return ok;
}

bool writeCalibrationTable(std::FILE* out, const ResultsInput& input, const DerivedResults& derived) {
  TableLine line;
  bool ok = line.field("population")
                .field("generation")
                .field("members")
                .field("tests")
                .field("share_below_0.05")
                .field("share_above_0.95")
                .field("band_low")
                .field("band_high")
                .field("variance_ratio")
                .field("misfit")
                .writeTo(out);
  for (const CalibrationRow& row : derived.calibration) {
    if (!ok) break;
    line.field(populationName(input, row.population))
        .integer(row.generationClass)
        .integer(row.members)
        .integer(row.tests)
        .number(row.shareBelow)
        .number(row.shareAbove)
        .number(row.bandLow)
        .number(row.bandHigh)
        .measured(row.varianceRatio)
        .field(yesNo(row.misfit));
    ok = line.writeTo(out);
  }
  return ok;
}

bool writePopulationsTable(std::FILE* out, const ResultsInput& input, const DerivedResults& derived) {
  TableLine line;
  bool ok = line.field("population")
                .field("members")
                .field("typed_markers_median")
                .field("missing_share")
                .field("expected_heterozygosity")
                .field("self_assignment")
                .writeTo(out);
  for (const PopulationSummary& row : derived.populations) {
    if (!ok) break;
    line.field(populationName(input, row.population))
        .integer(row.members)
        .number(row.typedMarkersMedian)
        .number(row.missingShare)
        .measured(row.expectedHeterozygosity)
        .measured(row.selfAssignment);
    ok = line.writeTo(out);
  }
  return ok;
}

bool writeBestFitTable(std::FILE* out, const ResultsInput& input, const DerivedResults& derived) {
  TableLine line;
  bool ok = line.field("population").field("fits_best").field("members").field("share").writeTo(out);
  for (const PopulationSummary& row : derived.populations) {
    std::int32_t assigned = 0;
    for (const std::int32_t n : row.fitsBest) assigned += n;
    for (std::size_t q = 0; q < row.fitsBest.size() && ok; ++q) {
      line.field(populationName(input, row.population))
          .field(populationName(input, static_cast<std::int32_t>(q)))
          .integer(row.fitsBest[q]);
      if (assigned > 0) {
        line.number(static_cast<double>(row.fitsBest[q]) / assigned);
      } else {
        line.field(kNotAvailable);
      }
      ok = line.writeTo(out);
    }
  }
  return ok;
}

}  // namespace ostrel
