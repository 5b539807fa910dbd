/*
 * Writes the result tables as tab-separated text to an open stream. A table is a list of columns,
 * each pairing a heading with a function that fills its cell; a TableLine gathers the fields of
 * one line, writes it and is emptied for the next. Most tables hand their rows to writeTable,
 * while the power and individual tables loop themselves and so need no list of rows. The cells
 * read the input and the derived results by reference, and the row number of the individual table
 * links the tests, their figures and their analytic figures. A failed write ends the table and is
 * returned as false.
 */
#include "results/result_tables.h"

#include <cmath>
#include <functional>
#include <iterator>
#include <optional>
#include <vector>

#include "analysis/test_outcomes.h"
#include "results/display_names.h"
#include "results/individual_calls.h"
#include "util/control_bytes.h"
#include "util/number_text.h"

namespace ostrel {
namespace {

// Appends fields to one line and writes the line when it is complete.
struct TableLine {
  std::string text;
  // Kept apart from `text` because a first field may be empty: "" followed by "x" has to give a
  // tab and then x, which a check for empty text would miss.
  bool started = false;

  // Every field function calls this once before appending, so tabs stand between fields and none
  // leads or trails the line.
  void separate() {
    if (started) text += '\t';
    started = true;
  }
  TableLine& field(std::string_view value) {
    separate();
    text += value;
    return *this;
  }
  // Makes no check for NaN; a figure that may be missing belongs in measured().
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
  // Ends the line, and empties the buffer even when the write fell short, so the object is ready
  // for another line either way. The result tells whether every byte was taken by the stream.
  bool writeTo(std::FILE* out) {
    text += '\n';
    const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    text.clear();
    started = false;
    return written;
  }
};

constexpr std::string_view kNotAvailable = "NA";

// One column of a table: its heading and how a row fills its cell, side by side, so that a
// column is added, moved or dropped in one place.
template <typename Row>
struct Column {
  // A view, not a copy: the text must outlive the column, as the string literals used here do.
  std::string_view heading;
  // Has to append exactly one field, also when there is no value. A cell that adds none or two
  // would shift the rest of its row against the headings.
  std::function<void(TableLine&, const Row&)> cell;
};

template <typename Row>
bool writeHeadings(std::FILE* out, const std::vector<Column<Row>>& columns, TableLine& line) {
  for (const Column<Row>& column : columns) line.field(column.heading);
  return line.writeTo(out);
}

// Runs the cells in the order in which writeHeadings wrote the headings, which is what keeps the
// two aligned.
template <typename Row>
bool writeRow(std::FILE* out, const std::vector<Column<Row>>& columns, const Row& row, TableLine& line) {
  for (const Column<Row>& column : columns) column.cell(line, row);
  return line.writeTo(out);
}

// The heading line, then a line for each row of `rows` in its order.
template <typename Row, typename Rows>
bool writeTable(std::FILE* out, const std::vector<Column<Row>>& columns, const Rows& rows) {
  TableLine line;
  bool ok = writeHeadings(out, columns, line);
  // The condition tests `ok` before each row, so a failed heading line or row stops the table
  // there. With no rows the table is its heading line alone.
  for (auto at = std::begin(rows); at != std::end(rows) && ok; ++at) ok = writeRow(out, columns, *at, line);
  return ok;
}

// Cells that show one field of the row.
template <typename Row, typename Field>
auto integerCell(Field Row::*field) {
  // Captures the pointer to the member, not a value, so one cell function serves every row of the
  // table.
  return [field](TableLine& line, const Row& row) { line.integer(row.*field); };
}

template <typename Row>
auto numberCell(double Row::*field) {
  return [field](TableLine& line, const Row& row) { line.number(row.*field); };
}

template <typename Row>
auto measuredCell(double Row::*field) {
  // For fields where NaN means no figure, which are shown as NA; numberCell is for those that
  // always have a value.
  return [field](TableLine& line, const Row& row) { line.measured(row.*field); };
}

// Names as the tables show them: control bytes escaped (\x1b), so none reaches a terminal raw.
void nameCell(TableLine& line, std::string_view name) { line.field(withControlBytesEscaped(name)); }

// Logical values as R and pandas read them without help.
std::string_view yesNo(bool value) { return value ? "TRUE" : "FALSE"; }

template <typename Row>
auto yesNoCell(bool Row::*field) {
  return [field](TableLine& line, const Row& row) { line.field(yesNo(row.*field)); };
}

// p_analytic q_analytic power_analytic power_new method_analytic of the individual table's row that
// `rowOf` finds for a table's row (none: NA), all NA without the analytic figures.
template <typename Row, typename RowOf>
std::vector<Column<Row>> analyticColumns(const DerivedResults& derived, RowOf rowOf) {
  // Makes the cell for one double field of the analytic figures. `derived` is held by reference
  // and must outlive the columns, while `rowOf` is copied into each cell.
  const auto figure = [&derived, rowOf](double AnalyticRowFigures::*value) {
    return [&derived, rowOf, value](TableLine& line, const Row& row) {
      const std::optional<std::size_t> n = rowOf(row);
      // Both checks must come before the lookup below, which dereferences the analytic figures and
      // the row number.
      if (!derived.analytic || !n) {
        line.field(kNotAvailable);
      } else {
        line.number(derived.analytic->rows[*n].*value);
      }
    };
  };
  // The method is a name rather than a double, so it cannot use `figure` and repeats the same two
  // checks in a cell of its own.
  return {{"p_analytic", figure(&AnalyticRowFigures::pValue)},
          {"q_analytic", figure(&AnalyticRowFigures::qValue)},
          {"power_analytic", figure(&AnalyticRowFigures::power)},
          {"power_new", figure(&AnalyticRowFigures::powerNew)},
          {"method_analytic", [&derived, rowOf](TableLine& line, const Row& row) {
             const std::optional<std::size_t> n = rowOf(row);
             line.field(derived.analytic && n ? tailMethodName(derived.analytic->rows[*n].method) : kNotAvailable);
           }}};
}

template <typename Row>
void append(std::vector<Column<Row>>& columns, std::vector<Column<Row>> more) {
  columns.insert(columns.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}

// A row of the pair markers table: populations a < b.
struct PopulationPair {
  std::int32_t a = 0;
  std::int32_t b = 0;
};

// A row of the power table.
struct PowerRow {
  std::int32_t generationClass = 0;
  std::int32_t tested = 0;
  std::int32_t source = 0;
  std::int32_t sharedMarkers = 0;
};

// A row of the best-fit table: the members of `population` that fit `fitsBest` best.
struct BestFitRow {
  // Points into derived.populations, which must stay unchanged while the rows are in use.
  const PopulationSummary* population = nullptr;
  std::int32_t fitsBest = 0;
  // The same in each row of one population: it is the denominator of the share column.
  std::int32_t assigned = 0;  // the members of `population` assigned anywhere
};

}  // namespace

// Codes for the table, not display text. Any direction other than kCloserToSource gets the second
// code.
std::string_view directionCode(Direction direction) {
  return direction == Direction::kCloserToSource ? "closer_to_source" : "atypical_of_sample_only";
}

bool writePairMarkersTable(std::FILE* out, const ResultsInput& input) {
  // Each unordered pair is listed once, lower number first: three populations give (0,1), (0,2)
  // and (1,2). A single population gives no pair, and the table has headings only.
  std::vector<PopulationPair> pairs;
  for (std::int32_t i = 0; i < input.data.nPopulations; ++i) {
    for (std::int32_t j = i + 1; j < input.data.nPopulations; ++j) pairs.push_back({i, j});
  }
  const std::vector<Column<PopulationPair>> columns = {
      {"population_a",
       [&](TableLine& line, const PopulationPair& pair) { nameCell(line, populationName(input, pair.a)); }},
      {"population_b",
       [&](TableLine& line, const PopulationPair& pair) { nameCell(line, populationName(input, pair.b)); }},
      {"shared_markers",
       [&](TableLine& line, const PopulationPair& pair) {
         line.integer(sharedMarkers(input.data, input.counts, pair.a, pair.b));
       }},
  };
  return writeTable(out, columns, pairs);
}

bool writePowerTable(std::FILE* out, const ResultsInput& input, const DerivedResults& derived) {
  const std::int32_t populations = input.data.nPopulations;
  // The shared markers of every pair, counted once rather than once per class.
  std::vector<std::int32_t> shared(static_cast<std::size_t>(populations) * static_cast<std::size_t>(populations), 0);
  for (std::int32_t i = 0; i < populations; ++i) {
    for (std::int32_t j = i + 1; j < populations; ++j) {
      const std::int32_t count = sharedMarkers(input.data, input.counts, i, j);
      // Filled in both directions, because the rows below look pairs up as tested by source. With
      // three populations the pair (1,2) goes to 1 x 3 + 2 = 5 and 2 x 3 + 1 = 7.
      shared[static_cast<std::size_t>(i * populations + j)] = count;
      shared[static_cast<std::size_t>(j * populations + i)] = count;
    }
  }
  // Dereferences the analytic figures without a check, so each cell below tests derived.analytic
  // before calling it.
  const auto cellOf = [&](const PowerRow& row) -> const AnalyticPowerCell& {
    return derived.analytic->cells[powerCell(input.power, row.tested, row.source, row.generationClass)];
  };
  // A pair without a shared marker ran no test: no critical value.
  const std::vector<Column<PowerRow>> columns = {
      {"generation", [](TableLine& line, const PowerRow& row) { line.integer(row.generationClass); }},
      {"tested", [&](TableLine& line, const PowerRow& row) { nameCell(line, populationName(input, row.tested)); }},
      {"source", [&](TableLine& line, const PowerRow& row) { nameCell(line, populationName(input, row.source)); }},
      {"shared_markers", [](TableLine& line, const PowerRow& row) { line.integer(row.sharedMarkers); }},
      {"critical_value",
       [&](TableLine& line, const PowerRow& row) {
         // The markers are checked first, and a pair that has some can still show NA, when its
         // critical value is NaN.
         if (row.sharedMarkers > 0) {
           line.measured(criticalAt(input.power, row.tested, row.source, row.generationClass));
         } else {
           line.field(kNotAvailable);
         }
       }},
      {"power",
       [&](TableLine& line, const PowerRow& row) {
         line.measured(powerAt(input.power, row.tested, row.source, row.generationClass));
       }},
      {"critical_value_analytic",
       [&](TableLine& line, const PowerRow& row) {
         // Needs both the analytic figures and a shared marker. The analytic power columns below
         // ask for the figures alone, so a pair without shared markers has a power there but no
         // critical value.
         if (derived.analytic && row.sharedMarkers > 0) {
           line.number(cellOf(row).critical);
         } else {
           line.field(kNotAvailable);
         }
       }},
      {"power_analytic",
       [&](TableLine& line, const PowerRow& row) {
         if (derived.analytic) {
           line.number(cellOf(row).power);
         } else {
           line.field(kNotAvailable);
         }
       }},
      {"power_new",
       [&](TableLine& line, const PowerRow& row) {
         if (derived.analytic) {
           line.number(cellOf(row).powerNew);
         } else {
           line.field(kNotAvailable);
         }
       }},
      {"method_analytic",
       [&](TableLine& line, const PowerRow& row) {
         line.field(derived.analytic ? tailMethodName(cellOf(row).method) : kNotAvailable);
       }},
  };
  TableLine line;
  bool ok = writeHeadings(out, columns, line);
  // Rows run by class, then tested population, then source, and each ordered pair has its own row.
  // Two classes and three populations give 2 x 3 x 2 = 12 rows.
  for (std::int32_t k = 0; k < classesToTest(input.info.answers) && ok; ++k) {
    for (std::int32_t p = 0; p < populations && ok; ++p) {
      for (std::int32_t q = 0; q < populations && ok; ++q) {
        // A population is not tested against itself, so the zeros left on the diagonal of `shared`
        // are not read.
        if (q == p) continue;
        ok = writeRow(out, columns, PowerRow{k, p, q, shared[static_cast<std::size_t>(p * populations + q)]}, line);
      }
    }
  }
  return ok;
}

bool writeIndividualsTable(std::FILE* out, const ResultsInput& input, const DerivedResults& derived) {
  using Row = std::size_t;  // the row of the individual table
  // The row type is just a number, so the cells fetch what they need from input.rows and
  // derived.figures. Both must be in the same order and of the same length.
  const auto test = [&](Row n) -> const IndividualTest& { return input.rows[n].test; };
  const auto result = [&](Row n) -> const IndividualRow& { return input.rows[n].row; };
  std::vector<Column<Row>> columns = {
      {"individual", [&](TableLine& line, Row n) { nameCell(line, individualName(input, test(n).individual)); }},
      {"sample", [&](TableLine& line, Row n) { nameCell(line, populationName(input, test(n).sample)); }},
      {"source", [&](TableLine& line, Row n) { nameCell(line, populationName(input, test(n).source)); }},
      {"generation", [&](TableLine& line, Row n) { line.integer(test(n).generationClass); }},
      {"obs_ratio", [&](TableLine& line, Row n) { line.number(result(n).observedRatio); }},
      {"alpha", [&](TableLine& line, Row n) { line.measured(result(n).tailFraction); }},
      {"p_value", [&](TableLine& line, Row n) { line.measured(derived.figures[n].pValue); }},
      {"q_value", [&](TableLine& line, Row n) { line.measured(derived.figures[n].qValue); }},
      {"power", [&](TableLine& line, Row n) { line.measured(result(n).power); }},
      {"markers", [&](TableLine& line, Row n) { line.integer(result(n).markers); }},
      {"stars", [&](TableLine& line, Row n) { line.field(input.info.simulated ? starsOf(result(n)) : kNotAvailable); }},
      {"small_population", [&](TableLine& line, Row n) { line.field(yesNo(derived.figures[n].fewTyped)); }},
  };
  // A row here is already the number that the analytic figures are indexed by, so the lookup
  // returns it unchanged and is never empty.
  append(columns, analyticColumns<Row>(derived, [](Row n) { return std::optional<std::size_t>(n); }));
  TableLine line;
  bool ok = writeHeadings(out, columns, line);
  // Counts through the rows instead of calling writeTable, which would want a container of row
  // numbers.
  for (Row n = 0; n < input.rows.size() && ok; ++n) ok = writeRow(out, columns, n, line);
  return ok;
}

bool writeIndividualSummaryTable(std::FILE* out, const ResultsInput& input, const DerivedResults& derived) {
  using Row = IndividualSummary;
  // The columns up to method_analytic are the strongest test's; without one, NA (stars empty),
  // and small_population tells whether the sample is small.
  const auto ofStrongest = [&input, &derived](auto cellOf) {
    // Wraps a cell that needs a test. It looks up the strongest row's result and figures once and
    // passes them on, so the wrapped cells need no check of their own for an individual without a
    // test.
    return [&input, &derived, cellOf](TableLine& line, const Row& summary) {
      if (summary.strongestRow) {
        cellOf(line, input.rows[*summary.strongestRow], derived.figures[*summary.strongestRow]);
      } else {
        line.field(kNotAvailable);
      }
    };
  };
  std::vector<Column<Row>> columns = {
      {"individual", [&](TableLine& line, const Row& s) { nameCell(line, individualName(input, s.individual)); }},
      {"sample", [&](TableLine& line, const Row& s) { nameCell(line, populationName(input, s.sample)); }},
      {"generation", integerCell(&Row::generationClass)},
      {"markers_typed", integerCell(&Row::markersTyped)},
      {"source", ofStrongest([&](TableLine& line, const IndividualResult& strongest, const RowFigures&) {
         nameCell(line, populationName(input, strongest.test.source));
       })},
      {"obs_ratio", ofStrongest([](TableLine& line, const IndividualResult& strongest, const RowFigures&) {
         line.number(strongest.row.observedRatio);
       })},
      {"p_value", ofStrongest([](TableLine& line, const IndividualResult&, const RowFigures& figures) {
         line.measured(figures.pValue);
       })},
      {"q_value", ofStrongest([](TableLine& line, const IndividualResult&, const RowFigures& figures) {
         line.measured(figures.qValue);
       })},
      {"power", ofStrongest([](TableLine& line, const IndividualResult& strongest, const RowFigures&) {
         line.measured(strongest.row.power);
       })},
      {"stars",
       [&](TableLine& line, const Row& s) {
         // Three outcomes: empty without a test, NA with a test in a run that simulated nothing,
         // and otherwise the stars of the strongest test. The missing test is checked first, so
         // such an individual gets an empty cell in either kind of run.
         if (!s.strongestRow) {
           line.field("");
         } else {
           line.field(input.info.simulated ? starsOf(input.rows[*s.strongestRow].row) : kNotAvailable);
         }
       }},
      {"direction", ofStrongest([](TableLine& line, const IndividualResult& strongest, const RowFigures&) {
         line.field(directionCode(directionOf(strongest.row)));
       })},
      {"small_population",
       [&](TableLine& line, const Row& s) {
         // Not wrapped in ofStrongest, because it has an answer without a test too: the flag of
         // the individual's own sample, looked up by population number.
         line.field(yesNo(s.strongestRow ? derived.figures[*s.strongestRow].fewTyped
                                         : derived.smallPopulations[static_cast<std::size_t>(s.sample)]));
       }},
  };
  // Here the lookup can come back empty, and the five analytic columns then show NA for an
  // individual without a test.
  append(columns, analyticColumns<Row>(derived, [](const Row& s) { return s.strongestRow; }));
  // The call's own figures lead: the analytic ones when the run has them.
  append(columns, std::vector<Column<Row>>{
                      {"p_individual",
                       [&](TableLine& line, const Row& s) {
                         // Without analytic figures this falls back to the Monte-Carlo value, so
                         // the column then equals p_individual_monte_carlo further right. The q
                         // column follows the same rule, which keeps the two from mixing sources.
                         line.measured(derived.analytic ? s.pIndividualAnalytic : s.pIndividual);
                       }},
                      {"q_individual",
                       [&](TableLine& line, const Row& s) {
                         line.measured(derived.analytic ? s.qIndividualAnalytic : s.qIndividual);
                       }},
                      {"call", [](TableLine& line, const Row& s) { line.field(callCode(s)); }},
                      {"p_individual_monte_carlo", measuredCell(&Row::pIndividual)},
                      {"q_individual_monte_carlo", measuredCell(&Row::qIndividual)},
                  });
  return writeTable(out, columns, derived.summaries);
}

bool writeCalibrationTable(std::FILE* out, const ResultsInput& input, const DerivedResults& derived) {
  using Row = CalibrationRow;
  // The variance ratio is the one figure here that may be NaN and turn into NA; the shares and the
  // band are written as plain numbers.
  const std::vector<Column<Row>> columns = {
      {"population", [&](TableLine& line, const Row& row) { nameCell(line, populationName(input, row.population)); }},
      {"generation", integerCell(&Row::generationClass)},
      {"members", integerCell(&Row::members)},
      {"tests", integerCell(&Row::tests)},
      {"share_below_0.05", numberCell(&Row::shareBelow)},
      {"share_above_0.95", numberCell(&Row::shareAbove)},
      {"band_low", numberCell(&Row::bandLow)},
      {"band_high", numberCell(&Row::bandHigh)},
      {"variance_ratio", measuredCell(&Row::varianceRatio)},
      {"misfit", yesNoCell(&Row::misfit)},
  };
  return writeTable(out, columns, derived.calibration);
}

bool writePopulationsTable(std::FILE* out, const ResultsInput& input, const DerivedResults& derived) {
  using Row = PopulationSummary;
  // Heterozygosity and self-assignment can be undefined for a population, so they go through
  // measuredCell and show NA; the median and the missing share do not.
  const std::vector<Column<Row>> columns = {
      {"population", [&](TableLine& line, const Row& row) { nameCell(line, populationName(input, row.population)); }},
      {"members", integerCell(&Row::members)},
      {"typed_markers_median", numberCell(&Row::typedMarkersMedian)},
      {"missing_share", numberCell(&Row::missingShare)},
      {"expected_heterozygosity", measuredCell(&Row::expectedHeterozygosity)},
      {"self_assignment", measuredCell(&Row::selfAssignment)},
  };
  return writeTable(out, columns, derived.populations);
}

bool writeBestFitTable(std::FILE* out, const ResultsInput& input, const DerivedResults& derived) {
  std::vector<BestFitRow> rows;
  // Has to be a reference: the rows below store the address of `row`, and a copy would be gone
  // after each pass.
  for (const PopulationSummary& row : derived.populations) {
    std::int32_t assigned = 0;
    // The total is needed before the first row of the population is made, hence a loop of its own.
    // Counts of 8, 1 and 1 give 10, and the rows then show shares of 0.8, 0.1 and 0.1.
    for (const std::int32_t n : row.fitsBest) assigned += n;
    // A population that attracts no member still gets a row with a count of 0, so the table holds
    // every combination.
    for (std::size_t q = 0; q < row.fitsBest.size(); ++q)
      rows.push_back({&row, static_cast<std::int32_t>(q), assigned});
  }
  const std::vector<Column<BestFitRow>> columns = {
      {"population", [&](TableLine& line,
                         const BestFitRow& row) { nameCell(line, populationName(input, row.population->population)); }},
      {"fits_best",
       [&](TableLine& line, const BestFitRow& row) { nameCell(line, populationName(input, row.fitsBest)); }},
      {"members",
       [](TableLine& line, const BestFitRow& row) {
         line.integer(row.population->fitsBest[static_cast<std::size_t>(row.fitsBest)]);
       }},
      {"share",
       [](TableLine& line, const BestFitRow& row) {
         // With nobody assigned the share would be 0 / 0, so NA is written. The cast below keeps
         // the division from being done in integers, where 3 of 4 would come out as 0 instead of
         // 0.75.
         if (row.assigned > 0) {
           line.number(static_cast<double>(row.population->fitsBest[static_cast<std::size_t>(row.fitsBest)]) /
                       row.assigned);
         } else {
           line.field(kNotAvailable);
         }
       }},
  };
  return writeTable(out, columns, rows);
}

}  // namespace ostrel
