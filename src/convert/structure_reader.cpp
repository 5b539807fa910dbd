/*
 * Turns the lines of a STRUCTURE file into a genotype table. readStructure splits the non-empty
 * lines into rows, takes the loci from a row of names or from the width of the first data row, and
 * then walks the data one or two rows per individual. A row's field count is checked before its
 * fields are used, which is why checkSecondRow and readAllele index without bounds tests. A
 * mismatch ends the reading with a data error; a doubtful first locus only adds a warning.
 */
#include "convert/structure_reader.h"

#include <charconv>
#include <string_view>
#include <vector>

#include "convert/convert_error.h"
#include "util/text_fields.h"

namespace ostrel::convert {

namespace {

// A non-empty row of the file, split into fields.
struct Row {
  // The line in the file, counted from 1; it differs from the row's index once empty lines were
  // dropped.
  std::size_t line = 0;
  // Views into the lines of the TextSource, which must outlive the row.
  std::vector<std::string_view> fields;
};

// The names stand in the order of the columns in a row. They serve the texts, while leadingColumns
// gives the number used for indexing, so a new kind of column has to be added to both.
std::vector<std::string> leadingColumnNames(const StructureLayout& layout) {
  std::vector<std::string> names;
  if (layout.label) names.emplace_back("label");
  if (layout.popData) names.emplace_back("popdata");
  if (layout.popFlag) names.emplace_back("popflag");
  if (layout.locData) names.emplace_back("locdata");
  if (layout.phenotype) names.emplace_back("phenotype");
  if (layout.extraCols == 1) names.emplace_back("1 extra column");
  if (layout.extraCols > 1) names.push_back(std::to_string(layout.extraCols) + " extra columns");
  return names;
}

std::string joinWithCommas(const std::vector<std::string>& parts) {
  std::string text;
  for (const std::string& part : parts) {
    if (!text.empty()) text += ", ";
    text += part;
  }
  return text;
}

// "label, popdata, then 9 loci (two rows per individual)": what a data row must hold.
std::string expectedRow(const StructureLayout& layout, std::size_t loci) {
  std::vector<std::string> parts = leadingColumnNames(layout);
  std::string text = joinWithCommas(parts);
  if (!text.empty()) text += ", then ";
  // Before the first data row the number of loci is not known yet.
  const std::string count = loci == 0 ? "the" : std::to_string(loci);
  // `loci` counts loci in both layouts: 9 loci are 9 pairs, or 18 fields, in a one-row file and 9
  // alleles in each row of a two-row file.
  text += count + (layout.oneRow ? " pairs of alleles (one row per individual)" : " alleles (two rows per individual)");
  return text;
}

bool sameWholeNumber(std::string_view a, std::string_view b) {
  // "-09" and "-9" are the same missing mark; STRUCTURE itself reads them as integers.
  long long x = 0;
  long long y = 0;
  const auto parse = [](std::string_view text, long long& value) {
    // std::from_chars accepts a leading '-' but not a '+'.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be used up and fit a long long. Otherwise the two count as different,
    // and the plain comparison of the texts in readAllele decides alone.
    return result.ec == std::errc() && result.ptr == text.data() + text.size();
  };
  return parse(a, x) && parse(b, y) && x == y;
}

// `column` is the index in the whole row, leading columns included, and the row must have passed
// checkFieldCount. An allele keeps its spelling from the file; it is read as a number only to
// compare it with the missing mark.
std::optional<std::string> readAllele(const TextSource& source, const Row& row, std::size_t column,
                                      const StructureLayout& layout, const std::string& locus) {
  const std::string_view token = row.fields[column];
  // This comes before the test for the missing mark, so a mark is recognised only if it is a whole
  // number itself.
  if (!isWholeNumber(token)) {
    throw dataError(
        source.name, row.line,
        "field " + std::to_string(column + 1) + " (" + inQuotes(token) + ", locus " + inQuotes(locus) +
            ") is not a whole number; expected integer alleles" +
            (leadingColumns(layout) == 0 ? std::string()
                                         : " after the columns " + joinWithCommas(leadingColumnNames(layout))) +
            " (check --no-label, --no-popdata, --popflag, --locdata, --phenotype, --extracols)");
  }
  if (token == layout.missing || sameWholeNumber(token, layout.missing)) return std::nullopt;
  return std::string(token);
}

std::vector<Row> readRows(const TextSource& source) {
  std::vector<Row> rows;
  for (std::size_t k = 0; k < source.lines.size(); ++k) {
    std::vector<std::string_view> fields = splitAtBlanks(source.lines[k]);
    // Dropping empty lines here keeps them from upsetting the pairing of rows in the two-row
    // layout.
    if (!fields.empty()) rows.push_back(Row{k + 1, std::move(fields)});
  }
  return rows;
}

void checkFieldCount(const TextSource& source, const Row& row, std::size_t expected, const StructureLayout& layout,
                     std::size_t loci) {
  if (row.fields.size() == expected) return;
  throw dataError(source.name, row.line,
                  std::to_string(row.fields.size()) + " fields; expected " + std::to_string(expected) + ": " +
                      expectedRow(layout, loci));
}

// Fixes the number of loci from the first data row when the file does not name them.
std::size_t lociFromFirstRow(const TextSource& source, const Row& row, const StructureLayout& layout) {
  const std::size_t leading = leadingColumns(layout);
  // Equality is refused too, so there is at least one allele column, and the unsigned subtraction
  // below cannot wrap around.
  if (row.fields.size() <= leading) {
    throw dataError(source.name, row.line,
                    std::to_string(row.fields.size()) + " fields, no room for alleles after the " +
                        std::to_string(leading) + " columns " + joinWithCommas(leadingColumnNames(layout)) +
                        "; expected alleles to follow them");
  }
  const std::size_t alleleColumns = row.fields.size() - leading;
  if (layout.oneRow && alleleColumns % 2 != 0) {
    throw dataError(source.name, row.line,
                    std::to_string(alleleColumns) + " allele columns after " +
                        joinWithCommas(leadingColumnNames(layout)) +
                        "; expected an even number in the one-row layout (two alleles per locus)");
  }
  // With label and popdata, a first row of 20 fields leaves 18 allele columns: 9 loci in the
  // one-row layout, 18 in the two-row layout.
  return layout.oneRow ? alleleColumns / 2 : alleleColumns;
}

// In the two-row layout both rows of an individual repeat its label and popdata.
void checkSecondRow(const TextSource& source, const Row& first, const Row& second, const StructureLayout& layout) {
  if (layout.label && first.fields[0] != second.fields[0]) {
    throw dataError(source.name, second.line,
                    "label " + inQuotes(second.fields[0]) + " differs from " + inQuotes(first.fields[0]) + " at line " +
                        std::to_string(first.line) +
                        "; expected each individual's two rows one after the other (give --one-row if each "
                        "individual has one row)");
  }
  // Popdata follows the label if there is one and is the first column otherwise. The later leading
  // columns are not compared between the rows.
  const std::size_t popColumn = layout.label ? 1 : 0;
  if (layout.popData && first.fields[popColumn] != second.fields[popColumn]) {
    throw dataError(source.name, second.line,
                    "popdata " + inQuotes(second.fields[popColumn]) + " differs from " +
                        inQuotes(first.fields[popColumn]) + " on the individual's first row at line " +
                        std::to_string(first.line) + "; expected the same population on both rows");
  }
}

// A popflag or locdata column that the layout does not mention is read as the first locus, and
// such a column is usually one value throughout. Monomorphic loci exist, so this only warns.
void warnAboutFlagColumn(GenotypeTable& table, const StructureLayout& layout) {
  // A single individual makes every locus look constant. The test also ensures that the calls of
  // front() below have something to return.
  if (table.individuals.size() < 2 || table.markers.size() < 2) return;
  const Genotype& reference = table.individuals.front().genotypes.front();
  // Only a typed genotype with two equal alleles can come from a column that repeats one value.
  if (!reference.first || reference.first != reference.second) return;
  for (const Individual& individual : table.individuals) {
    const Genotype& genotype = individual.genotypes.front();
    // Comparing both alleles with `first` is enough, as the reference's two are equal. One
    // differing or missing allele anywhere rules the warning out.
    if (genotype.first != reference.first || genotype.second != reference.first) return;
  }
  std::string hint = "--popflag";
  // The hint names the first option in column order that the layout does not use yet, going on
  // from popflag to locdata and then to the rest.
  if (layout.popFlag) hint = layout.locData ? "--phenotype or --extracols" : "--locdata";
  table.warnings.push_back("locus " + inQuotes(table.markers.front().name) + " is " + *reference.first + " " +
                           *reference.first + " in every individual; if that column is not a locus, give " + hint);
}

}  // namespace

// The result is also the index of the first allele field: with label, popdata and 3 extra columns
// it is 5, and alleles start at fields[5].
std::size_t leadingColumns(const StructureLayout& layout) {
  return static_cast<std::size_t>(layout.label) + static_cast<std::size_t>(layout.popData) +
         static_cast<std::size_t>(layout.popFlag) + static_cast<std::size_t>(layout.locData) +
         static_cast<std::size_t>(layout.phenotype) + layout.extraCols;
}

std::string describeLayout(const StructureLayout& layout) {
  std::string text = layout.oneRow ? "one row per individual" : "two rows per individual";
  const std::vector<std::string> columns = leadingColumnNames(layout);
  text +=
      columns.empty() ? "; no columns before the loci" : "; columns " + joinWithCommas(columns) + " before the loci";
  if (layout.markerNames) text += "; a first row of locus names";
  text += "; missing " + layout.missing;
  return text;
}

GenotypeTable readStructure(const TextSource& source, const StructureLayout& layout) {
  GenotypeTable table;
  table.format = "STRUCTURE";
  table.lastLine = source.lines.size();
  table.notes.push_back("STRUCTURE layout: " + describeLayout(layout));

  std::vector<Row> rows = readRows(source);
  // Index in `rows` of the first data row: 1 after a row of locus names, otherwise 0.
  std::size_t next = 0;
  if (layout.markerNames) {
    if (rows.empty()) throw dataError(source.name, 0, "empty file; expected a first row of locus names");
    // The row of names has no entries for the leading columns; each of its fields names a locus.
    for (std::string_view name : rows[0].fields) table.markers.push_back(Marker{std::string(name), rows[0].line});
    next = 1;
  }
  // Catches both a file without rows and one with nothing after its locus names, so rows[next]
  // exists from here on.
  if (next == rows.size()) {
    throw dataError(source.name, source.lines.size(),
                    "no data rows; expected rows of " + expectedRow(layout, table.markers.size()));
  }
  if (!layout.markerNames) {
    const std::size_t loci = lociFromFirstRow(source, rows[next], layout);
    for (std::size_t k = 1; k <= loci; ++k) table.markers.push_back(Marker{"L" + std::to_string(k), 0});
  }
  const std::size_t loci = table.markers.size();
  const std::size_t leading = leadingColumns(layout);
  // With label, popdata and 9 loci this is 20 fields in the one-row layout and 11 in the two-row
  // layout.
  const std::size_t expectedFields = leading + (layout.oneRow ? 2 * loci : loci);

  const std::size_t rowsPerIndividual = layout.oneRow ? 1 : 2;
  for (std::size_t r = next; r < rows.size(); r += rowsPerIndividual) {
    const Row& first = rows[r];
    checkFieldCount(source, first, expectedFields, layout, loci);
    const Row* second = &first;
    if (!layout.oneRow) {
      // Must come before rows[r + 1] is used, which would lie past the end for a last row without
      // a partner.
      if (r + 1 == rows.size()) {
        throw dataError(source.name, first.line,
                        "odd number of data rows (" + std::to_string(rows.size() - next) +
                            ") in the two-row layout: this row has no second row; expected two rows per "
                            "individual (give --one-row if each individual has one row)");
      }
      second = &rows[r + 1];
      // The count comes first because checkSecondRow indexes the label and popdata fields of both
      // rows.
      checkFieldCount(source, *second, expectedFields, layout, loci);
      checkSecondRow(source, first, *second, layout);
    }

    Individual individual;
    individual.line = first.line;
    // Counts individuals, not rows: rows 5 and 6 of the data in a two-row file belong to ind3.
    const std::size_t ordinal = table.individuals.size() + 1;
    individual.name = layout.label ? std::string(first.fields[0]) : "ind" + std::to_string(ordinal);
    individual.population = layout.popData ? std::string(first.fields[layout.label ? 1 : 0]) : "pop1";
    individual.genotypes.reserve(loci);
    for (std::size_t k = 0; k < loci; ++k) {
      const std::string& locus = table.markers[k].name;
      // With two leading columns, the second locus (k = 1) is read from fields[4] and fields[5] of
      // one row, or from fields[3] of both rows. Braces evaluate from left to right, so the first
      // allele is also the first to be reported if both are bad.
      if (layout.oneRow) {
        individual.genotypes.push_back(Genotype{readAllele(source, first, leading + 2 * k, layout, locus),
                                                readAllele(source, first, leading + 2 * k + 1, layout, locus)});
      } else {
        individual.genotypes.push_back(Genotype{readAllele(source, first, leading + k, layout, locus),
                                                readAllele(source, *second, leading + k, layout, locus)});
      }
    }
    table.individuals.push_back(std::move(individual));
  }
  // Needs the complete table, since one individual that differs is enough to drop the warning.
  warnAboutFlagColumn(table, layout);
  return table;
}

}  // namespace ostrel::convert
