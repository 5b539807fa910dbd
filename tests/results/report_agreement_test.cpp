// The tables agree with the report: rebuilt from the tables alone, with the
// report's formats and the report's cut names, the markers table, the power
// tables and the individual table are found in the report character for
// character. Runs of the project's fixtures and of the shared data sets.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "results/result_files.h"
#include "results/results_fixture.h"
#include "support/program_run.h"

namespace ostrel {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::TempDir;

using Row = std::vector<std::string>;

// The rows of a table by column name, the header checked.
struct Table {
  // Column names in file order, which the sorted maps in `rows` don't keep.
  Row header;
  // Kept in file order: checkAgreement walks these rows by position, so a change in the order a
  // table is written in makes it fail.
  std::vector<std::map<std::string, std::string>> rows;
};

// Splits each line at its tabs and keys the fields by the names in the first line. It returns a
// value, so it can only use the non-fatal EXPECT macros; a short row is reported here, and looking
// up its absent column later with at() throws.
Table readTable(const fs::path& file) {
  Table table;
  std::istringstream text(readFile(file));
  std::string line;
  bool first = true;
  while (std::getline(text, line)) {
    Row fields;
    std::size_t start = 0;
    for (;;) {
      const std::size_t tab = line.find('\t', start);
      // Empty fields are kept: "a\t\tb" gives "a", "" and "b", and a line ending in a tab gives a
      // last empty field. The stars column depends on this, since it is empty for some rows.
      fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
      if (tab == std::string::npos) break;
      start = tab + 1;
    }
    if (first) {
      table.header = fields;
      first = false;
      continue;
    }
    EXPECT_EQ(fields.size(), table.header.size()) << line;
    std::map<std::string, std::string> row;
    for (std::size_t n = 0; n < fields.size() && n < table.header.size(); ++n) row[table.header[n]] = fields[n];
    table.rows.push_back(row);
  }
  return table;
}

// A number of a table read back, or NaN for NA.
double number(const std::string& field) {
  if (field == "NA") return std::nan("");
  char* end = nullptr;
  const double value = std::strtod(field.c_str(), &end);
  // The whole field has to be consumed, so "12x" is reported rather than read as 12.
  EXPECT_EQ(*end, '\0') << "not a number: " << field;
  return value;
}

// Output past 511 characters is cut off. The values go through C varargs, so pass only plain ones:
// c_str() for a string, and int or double to match the pattern.
std::string format(const char* pattern, auto... values) {
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, pattern, values...);
  return buffer;
}

// Looks for `rebuilt` as one unbroken piece of the report, so spacing and line breaks count as
// much as the numbers.
void expectInReport(const std::string& report, const std::string& rebuilt, const char* what) {
  const std::size_t at = report.find(rebuilt);
  if (at != std::string::npos) return;
  // Show where they part.
  std::size_t common = 0;
  // The first 60 characters locate the table in the report even when a later part differs; the
  // loop then counts how far the two agree. If they part at character 200, the message shows 160
  // characters of each, starting at 120, so that the difference sits in the middle.
  const std::size_t anchor = report.find(rebuilt.substr(0, 60));
  if (anchor != std::string::npos) {
    while (common < rebuilt.size() && anchor + common < report.size() && report[anchor + common] == rebuilt[common]) {
      ++common;
    }
  }
  ADD_FAILURE() << what << " rebuilt from the tables is not in the report; they part at character " << common
                << ":\n  tables: " << rebuilt.substr(common > 80 ? common - 80 : 0, 160) << "\n  report: "
                << (anchor == std::string::npos ? std::string("(no anchor)")
                                                : report.substr(anchor + (common > 80 ? common - 80 : 0), 160));
}

// Writes the result files of one finished run, then rebuilds each of the report's tables from
// those files and searches for it in the report. The ASSERT macros return from this function only,
// which is why it returns void.
void checkAgreement(const results_test::WholeRun& run) {
  TempDir dir;
  const fs::path folder = dir.path() / "tables";
  ASSERT_EQ(writeResultFiles(ResultsRequest{folder, dir.path() / "page.html"}, run.input()), std::nullopt);
  std::printf("%zu individual rows; page %ju bytes\n", run.records.individualRows.size(),
              static_cast<std::uintmax_t>(fs::file_size(dir.path() / "page.html")));
  const auto record = nlohmann::json::parse(readFile(folder / "run.json"));
  const int classes = record["answers"]["generation_classes"];
  const double alpha = record["answers"]["alpha"];
  const std::string& report = run.report;

  // The markers per pair of populations: names cut to 8 characters.
  std::string markers =
      "\n Number of markers per pair of populations \n\n First population \tSecond population\t    Markers\t";
  const Table pairs = readTable(folder / "pair_markers.tsv");
  for (const auto& row : pairs.rows) {
    // In %10.8s the precision cuts the name to 8 characters and the width pads it on the left to
    // 10: "Population12" becomes "  Populati".
    markers += format("\n   %10.8s           %10.8s            %10d", row.at("population_a").c_str(),
                      row.at("population_b").c_str(), static_cast<int>(number(row.at("shared_markers"))));
  }
  expectInReport(report, markers + "\n", "the markers table");

  // The power tables: row names cut to 4 characters, each cell %6.4f, the diagonal a dash.
  const Table power = readTable(folder / "power.tsv");
  // The order of the populations is taken from the generation 0 rows. Only neighbouring repeats
  // are dropped, so this needs those rows first in the file and grouped by tested population. Full
  // names are kept here and cut only when printed.
  std::vector<std::string> populationOrder;
  for (const auto& row : power.rows) {
    if (row.at("generation") != "0") break;
    if (populationOrder.empty() || populationOrder.back() != row.at("tested"))
      populationOrder.push_back(row.at("tested"));
  }
  std::string tables =
      format("\n Power of likelihood ratio tests for each pair of populations, significance level = %6.4f", alpha);
  // Runs through power.tsv once across all classes. The rows must come by generation, then tested,
  // then source, without the diagonal: 3 populations and 2 classes take 2 x 3 x 2 = 12 rows.
  std::size_t next = 0;
  for (int k = 0; k < classes; ++k) {
    tables += k == 0 ? std::string("\n\n Generation 0, (no mixture):\n") : format("\n\n Mixture generation %d:\n", k);
    for (const std::string& tested : populationOrder) {
      tables += format("\n %5.4s  ", tested.c_str());
      for (const std::string& source : populationOrder) {
        if (source == tested) {
          tables += "    -    ";
          continue;
        }
        // at() throws when the table has too few rows, which fails the test; rows left over are
        // caught by the count after the loops.
        const auto& row = power.rows.at(next++);
        EXPECT_EQ(row.at("tested"), tested);
        EXPECT_EQ(row.at("source"), source);
        EXPECT_EQ(std::stoi(row.at("generation")), k);
        // A pair without shared markers has no critical value, and the report's power 1.
        EXPECT_EQ(row.at("critical_value") == "NA", row.at("shared_markers") == "0");
        tables += format(" %6.4f  ", number(row.at("power")));
      }
    }
  }
  EXPECT_EQ(next, power.rows.size());
  expectInReport(report, tables, "the power tables");

  // The individual table: names cut to 8, a blank line before each individual's block.
  const Table individuals = readTable(folder / "individuals.tsv");
  std::string rows = "\n Individual     Sample     Source  MixGen  ObsRatio    Alpha      Power*  Markers";
  std::string block;
  for (const auto& row : individuals.rows) {
    // A change of either generation or individual opens a new block. The full name is used, so two
    // individuals whose first 8 characters agree still get separate blocks.
    const std::string opens = row.at("generation") + "/" + row.at("individual");
    if (opens != block) {
      rows += "\n";
      block = opens;
    }
    const std::string& stars = row.at("stars");
    EXPECT_TRUE(stars.empty() || stars == "*" || stars == "**") << stars;
    rows += "\n" + format("%10.8s %10.8s %10.8s      %d    %7.4f    %7.4f    %7.4f     %d",
                          row.at("individual").c_str(), row.at("sample").c_str(), row.at("source").c_str(),
                          std::stoi(row.at("generation")), number(row.at("obs_ratio")), number(row.at("alpha")),
                          number(row.at("power")), std::stoi(row.at("markers")));
    // The two spaces are added only with stars, so a row without them must end right after its
    // marker count.
    if (!stars.empty()) rows += "  " + stars;
    // p = (alpha x R + 1) / (R + 1) with alpha x R the whole count the report's alpha stands for.
    const int replications = record["answers"]["replications"];
    // The product is rounded because a decimal alpha times R may miss the whole number by a hair.
    // With alpha 0.05 and R = 100 the count is 5 and p is 6 / 101. The comparison is exact, so the
    // table has to carry enough digits to read back the same double.
    const double count = number(row.at("alpha")) * replications;
    EXPECT_EQ(number(row.at("p_value")), (std::round(count) + 1) / (replications + 1.0));
    EXPECT_LE(number(row.at("p_value")), number(row.at("q_value")));
  }
  // The start of the footnote is part of the search, so an extra row at the end of the report's
  // table would fail too.
  expectInReport(report, rows + "\n\n * Significance level", "the individual table");

  // The summary: one row per individual and class, the values of the row with the lowest p-value,
  // among equal p-values the lowest ratio; the analytic p-value decides where the tables carry it.
  const Table summary = readTable(folder / "individual_summary.tsv");
  EXPECT_EQ(summary.rows.size(),
            static_cast<std::size_t>(run.records.data.nIndividuals) * static_cast<std::size_t>(classes));
  // One position in individuals.tsv shared by all summary rows: each takes the run of rows with
  // its individual and generation. Both tables must therefore list these in the same order;
  // otherwise the walk stalls and the final count differs.
  std::size_t at = 0;
  for (const auto& line : summary.rows) {
    const std::map<std::string, std::string>* best = nullptr;
    while (at < individuals.rows.size() && individuals.rows[at].at("individual") == line.at("individual") &&
           individuals.rows[at].at("generation") == line.at("generation")) {
      const auto& candidate = individuals.rows[at++];
      const char* decides =
          candidate.count("p_analytic") > 0 && candidate.at("p_analytic") != "NA" ? "p_analytic" : "p_value";
      if (best == nullptr || number(candidate.at(decides)) < number(best->at(decides)) ||
          (number(candidate.at(decides)) == number(best->at(decides)) &&
           number(candidate.at("obs_ratio")) < number(best->at("obs_ratio")))) {
        best = &candidate;
      }
    }
    // An individual without test rows in a class still has its summary row, with NA as the source.
    if (best == nullptr) {
      EXPECT_EQ(line.at("source"), "NA");
      continue;
    }
    EXPECT_EQ(line.at("source"), best->at("source"));
    // A ratio of exactly 0 counts as atypical_of_sample_only; only a negative one is
    // closer_to_source.
    EXPECT_EQ(line.at("direction"), number(best->at("obs_ratio")) < 0 ? "closer_to_source" : "atypical_of_sample_only");
    // Compared as text, so the summary must write these values with the same digits as the
    // individual table.
    for (const char* column : {"obs_ratio", "p_value", "q_value", "power", "stars", "small_population"}) {
      EXPECT_EQ(line.at(column), best->at(column)) << column;
    }
  }
  EXPECT_EQ(at, individuals.rows.size());
}

struct AgreementCase {
  const char* name;
  const char* file;  // below tests/, or below the shared data folder when `shared`
  bool shared;
  int generations;
  int replications;
  double alpha;
  bool takesMinutes = false;  // only with OSTREL_LONG_TESTS=1
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the raw
// bytes of the struct.
void PrintTo(const AgreementCase& c, std::ostream* out) { *out << c.name; }

class TablesAgreeWithTheReport : public ::testing::TestWithParam<AgreementCase> {};

TEST_P(TablesAgreeWithTheReport, OnAWholeRun) {
  const AgreementCase& c = GetParam();
  const char* longTests = std::getenv("OSTREL_LONG_TESTS");
  if (c.takesMinutes && (longTests == nullptr || std::string(longTests) != "1")) {
    GTEST_SKIP() << "a run of minutes: set OSTREL_LONG_TESTS=1 to include it";
  }
  fs::path file;
  if (c.shared) {
#ifdef OSTREL_SANITIZED
    // GTEST_SKIP returns from the test, so a sanitized build never reaches the lookup of the
    // shared data below.
    GTEST_SKIP() << "release only: whole runs of real data are too slow without optimisation";
#endif
    if (testing::sharedDataDir().empty()) GTEST_SKIP() << "shared data sets are absent";
    file = testing::sharedDataDir() / c.file;
  } else {
    file = testing::testSourceDir() / c.file;
  }
  const auto run = results_test::wholeRun(file, c.generations, c.replications, c.alpha);
  checkAgreement(*run);
}

// The last argument names each test after its case. GoogleTest needs these names to be unique and
// made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Runs, TablesAgreeWithTheReport,
    ::testing::Values(
        AgreementCase{"sample_defaults", "e2e/cases/analysis_sample_g2_r1000_a01/sample.txt", false, 1, 100, 0.05},
        AgreementCase{"sample_g2_r1000_a01", "e2e/cases/analysis_sample_g2_r1000_a01/sample.txt", false, 3, 1000, 0.01},
        AgreementCase{"synth_g3_r200", "e2e/cases/data_synth_file/synth.txt", false, 3, 200, 0.05},
        AgreementCase{"hybridtoy_g5_r1000_a01", "e2e/cases/real_hybridtoy_g4_r1000_a01/hybridtoy.txt", false, 5, 1000,
                      0.1},
        AgreementCase{"nancycats_g2_r100", "nancycats.txt", true, 2, 100, 0.05},
        AgreementCase{"microbov_g1_r100", "microbov.txt", true, 1, 100, 0.05},
        AgreementCase{"sim2pop_g3_r300_a02", "sim2pop.txt", true, 3, 300, 0.02},
        AgreementCase{"eHGDP_g1_r100", "eHGDP.txt", true, 1, 100, 0.05, true}),
    [](const ::testing::TestParamInfo<AgreementCase>& test) { return std::string(test.param.name); });

// The tables and the page do not depend on the number of threads; only the page's run-time
// line and run.json's threads, start and wall time may differ.
TEST(TablesAgreeWithTheReportAcrossThreads, OneAndTwoThreadsWriteTheSameFiles) {
  const fs::path sample = testing::testSourceDir() / "e2e/cases/analysis_sample_g2_r1000_a01/sample.txt";
  TempDir dir;
  std::map<int, std::map<std::string, std::string>> files;
  for (const int threads : {1, 2}) {
    const auto run = results_test::wholeRun(sample, 3, 1000, 0.01, threads);
    const fs::path folder = dir.path() / std::to_string(threads);
    // Each thread count gets its own folder and page, so the second run doesn't overwrite the
    // first.
    const fs::path page = dir.path() / (std::to_string(threads) + ".html");
    ASSERT_EQ(writeResultFiles(ResultsRequest{folder, page}, run->input()), std::nullopt);
    for (const char* name : {"pair_markers.tsv", "power.tsv", "individuals.tsv", "individual_summary.tsv"}) {
      files[threads][name] = readFile(folder / name);
    }
    std::string html = readFile(page);
    const std::size_t line = html.find("<p id=\"run-time\">");
    // Cuts from the opening tag up to the closing one, which stays in the text; the rest of the
    // page must match exactly.
    html.erase(line, html.find("</p>", line) - line);
    files[threads]["page"] = html;
    // Parsing and dumping again compares the record's values, not its layout in the file:
    // nlohmann::json sorts the keys of its objects by default.
    auto record = nlohmann::json::parse(readFile(folder / "run.json"));
    record["answers"].erase("threads");
    // The two runs write pages with different names, 1.html and 2.html.
    record.erase("html_page");
    files[threads]["run.json"] = record.dump();
  }
  for (const auto& [name, text] : files[1]) EXPECT_EQ(files[2][name], text) << name;
}

}  // namespace
}  // namespace ostrel
