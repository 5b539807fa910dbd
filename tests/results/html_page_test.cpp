// The page as text: one heat map per class with P x P squares, names escaped
// wherever they appear, the flagged list in p-value order, nothing loaded from
// anywhere, and the reading notes the README repeats.
#include "results/html_page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "analysis/analytic_figures.h"
#include "results/derived_results.h"
#include "results/results_fixture.h"
#include "support/program_run.h"
#include "util/html_text.h"

namespace ostrel {
namespace {

namespace fs = std::filesystem;

std::size_t occurrences(const std::string& text, const std::string& what, std::size_t from = 0,
                        std::size_t to = std::string::npos) {
  std::size_t count = 0;
  for (std::size_t at = text.find(what, from); at != std::string::npos && at < to; at = text.find(what, at + 1)) {
    ++count;
  }
  return count;
}

// The text of every element that starts with `open`, up to its `close`.
std::vector<std::string> elements(const std::string& page, const std::string& open, const std::string& close) {
  std::vector<std::string> found;
  for (std::size_t at = page.find(open); at != std::string::npos; at = page.find(open, at + 1)) {
    found.push_back(page.substr(at, page.find(close, at) - at));
  }
  return found;
}

results_test::HandRun lakes(std::int32_t generations) {
  // The rows of w1 (individual 4) and n2 (1) are flagged, w1's with the lower p-value.
  return results_test::handRun(results_test::kLakes, generations, 100, [](const IndividualTest& test) {
    IndividualRow row;
    row.observedRatio = -1.0 - test.source;
    row.tailCount = test.individual == 4 ? 0 : test.individual == 1 ? 3 : 50;
    row.tailFraction = static_cast<double>(row.tailCount) / 100.0;
    row.stars = test.individual == 4 ? "  **" : test.individual == 1 ? "  *" : "";
    row.power = 0.75;
    return row;
  });
}

std::string pageOf(const results_test::HandRun& run, const DerivedResults& derived) {
  return htmlPageText(run.input(), derived);
}

std::string pageOf(const results_test::HandRun& run) {
  DerivedResults derived;
  EXPECT_EQ(deriveResults(run.input(), derived), std::nullopt);
  return pageOf(run, derived);
}

TEST(HtmlPage, OneHeatMapPerClassWithASquareForEveryPairAndTheDiagonalMarked) {
  const std::string page = pageOf(lakes(3));
  const auto maps = elements(page, "<svg class=\"heatmap\"", "</svg>");
  ASSERT_EQ(maps.size(), 3u);
  for (const std::string& map : maps) {
    EXPECT_EQ(occurrences(map, "<rect "), 9u);
    EXPECT_EQ(occurrences(map, "<rect class=\"diag\""), 3u);
  }
  EXPECT_EQ(elements(page, "<svg class=\"pplot\"", "</svg>").size(), 3u);
  EXPECT_NE(page.find("<figcaption>Generation 0 (no mixture)</figcaption>"), std::string::npos);
  EXPECT_NE(page.find("<figcaption>Mixture generation 2</figcaption>"), std::string::npos);
}

TEST(HtmlPage, FlaggedIndividualsAreSortedByTheirQValue) {
  // Six fish at 100 replications: no q_individual reaches 0.05, so a looser rate.
  auto run = lakes(1);
  run.info.fdr = 0.25;
  const std::string page = pageOf(run);
  const auto table = elements(page, "<table class=\"list\" id=\"flagged-table\">", "</table>");
  ASSERT_EQ(table.size(), 1u);
  const auto rows = elements(table[0], "<tr data-row", "</tr>");
  ASSERT_EQ(rows.size(), 2u);
  // w1: p = 1/101 against both: the lower ratio (south) decides. n2: p = 4/101 against both: west.
  EXPECT_EQ(rows[0],
            "<tr data-row=\"9\"><td>w1</td><td>west</td><td>0</td><td>0.0099</td><td>0.0594</td><td>south</td>"
            "<td>-2.0000</td><td>closer to source than to sample</td><td>0.0099</td><td>0.0594</td><td>0.7500</td>"
            "<td>**</td><td>few typed in west and south</td>");
  EXPECT_EQ(rows[1].substr(0, 42), "<tr data-row=\"3\"><td>n2</td><td>north</td>");
  // Numbers stand right-aligned by the place of their column.
  EXPECT_NE(page.find("#flagged-table td:nth-child(7),#flagged-table th:nth-child(7){text-align:right;"),
            std::string::npos);
  EXPECT_NE(page.find("<p id=\"flagged-sentence\">2 of 6 individuals and generation classes are flagged: 2 "
                      "immigrant or hybrid candidates and 0 atypical of their sample; 2 of them involve a small "
                      "population.</p>"),
            std::string::npos);
  EXPECT_NE(page.find("<p id=\"call-rule\">An individual is flagged in a generation class when its q_individual is "
                      "below 0.25,"),
            std::string::npos);
}

// The list, the plot and the summary table show one test per individual and class: every
// flagged point of the plots is a row of the list and the other way round, at several classes
// and with strongest tests whose ratio is positive or negative.
TEST(HtmlPage, TheListAndThePlotShowTheSameTests) {
  auto run = results_test::handRun(results_test::kLakes, 3, 100, [](const IndividualTest& test) {
    IndividualRow row;
    // count = (individual + source + class) % 7: stars below 5 (p < 0.05), ** at 0.
    const std::int32_t count = (test.individual + test.source + test.generationClass) % 7;
    row.tailFraction = count / 100.0;
    row.tailCount = count;
    row.stars = count == 0 ? "  **" : count < 5 ? "  *" : "";
    row.observedRatio = test.individual % 2 == 0 ? 1.5 - test.source : -1.0 - test.source;
    return row;
  });
  run.info.fdr = 0.04;
  DerivedResults derived;
  ASSERT_EQ(deriveResults(run.input(), derived), std::nullopt);
  const std::string page = htmlPageText(run.input(), derived);
  const auto attributeValues = [&](const std::string& open, std::size_t from, std::size_t to) {
    std::vector<std::string> values;
    for (std::size_t at = page.find(open, from); at != std::string::npos && at < to; at = page.find(open, at + 1)) {
      const std::size_t row = page.find("data-row=\"", at) + 10;
      values.push_back(page.substr(row, page.find('"', row) - row));
    }
    std::sort(values.begin(), values.end());
    return values;
  };
  // Both lists, the candidates' and the atypical ones'.
  const std::size_t list = page.find("id=\"flagged-table\"");
  const std::size_t listEnd = page.find("</table>", page.find("id=\"atypical-table\""));
  const std::vector<std::string> listed = attributeValues("<tr data-row", list, listEnd);
  const std::vector<std::string> plotted = attributeValues("class=\"flagged\"", listEnd, std::string::npos);
  std::vector<std::string> expected;
  for (const IndividualSummary& summary : derived.summaries) {
    if (summary.flagged) expected.push_back(std::to_string(*summary.strongestRow));
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_FALSE(expected.empty());
  EXPECT_LT(expected.size(), derived.summaries.size());
  EXPECT_EQ(listed, expected);
  EXPECT_EQ(plotted, expected);
}

// 1 - power on a log scale: 0.9, 0.99 and 0.999 apart as far as 0 and 0.9, everything from
// 1 - 1/R up in the brightest colour; the legend ticks say which powers stand where.
TEST(HtmlPage, PowerColoursSpreadTheHighPowers) {
  struct Case {
    double power;
    const char* colour;  // viridis at (log10(1 - power) / log10(1/R)) with R = 1000
  };
  const Case cases[] = {{0.0, "#440154"},   {0.9, "#355e8c"}, {0.99, "#26a684"},
                        {0.999, "#fde725"}, {1.0, "#fde725"}, {0.5, "#472071"}};
  auto run = results_test::handRun("a1 a L1 1 2\nb1 b L1 1 1\n", 1, 1000,
                                   [](const IndividualTest&) { return IndividualRow{}; });
  for (const Case& c : cases) {
    powerAt(run.fixture.power, 0, 1, 0) = c.power;
    const std::string page = pageOf(run);
    const std::string map = elements(page, "<g class=\"cells\">", "</g>").at(0);
    EXPECT_NE(map.find(std::string("fill=\"") + c.colour + "\""), std::string::npos) << c.power << map;
  }
  const std::string legend = elements(pageOf(run), "<svg class=\"legend\"", "</svg>").at(0);
  for (const char* tick : {">0<", ">0.9<", ">0.99<", ">\xE2\x89\xA5 0.999<"}) {
    EXPECT_NE(legend.find(tick), std::string::npos) << tick << legend;
  }
}

TEST(HtmlPage, LoadsNothingFromAnywhere) {
  const std::string page = pageOf(lakes(2));
  EXPECT_NE(page.find("content=\"default-src 'none'; style-src 'unsafe-inline'; script-src 'unsafe-inline'\""),
            std::string::npos);
  EXPECT_EQ(page.find("://"), std::string::npos);
  EXPECT_EQ(page.find(" src="), std::string::npos);
  EXPECT_EQ(page.find("<link"), std::string::npos);
  EXPECT_EQ(page.find("@import"), std::string::npos);
}

// Names that would open tags, close the data block or end an attribute appear only escaped.
TEST(HtmlPage, NamesFromTheDataAreEscapedEverywhere) {
  const std::string hostilePopulation = "</script><script>alert(1)</script>";
  const std::string hostileIndividual = "<img\"src=x\"onerror='alert(2)'>";
  const std::string data = hostileIndividual + " " + hostilePopulation + " L1 1 2\n" + "b1 b&amp L1 1 1\n";
  auto run = results_test::handRun(data, 1, 100, [](const IndividualTest&) {
    IndividualRow row;
    row.stars = "  **";
    return row;
  });
  run.info.dataFile = "<data>.txt";
  const std::string page = pageOf(run);
  EXPECT_EQ(page.find("alert(1)</script>"), std::string::npos);
  EXPECT_EQ(page.find("<img"), std::string::npos);
  EXPECT_EQ(page.find("<data>"), std::string::npos);
  EXPECT_EQ(page.find("b&amp<"), std::string::npos);
  EXPECT_NE(page.find(htmlEscaped(hostileIndividual)), std::string::npos);
  EXPECT_NE(page.find("<title>" + htmlEscaped(hostilePopulation) + "</title>"), std::string::npos);
  EXPECT_NE(page.find("b&amp;amp"), std::string::npos);
  // The hover data hold the names as JSON without a single "<".
  const auto block = elements(page, "<script type=\"application/json\" id=\"ostrel-data\">", "</script>");
  ASSERT_EQ(block.size(), 1u);
  const std::string json = block[0].substr(block[0].find('>') + 1);
  EXPECT_EQ(json.find('<'), std::string::npos);
  EXPECT_NE(json.find("\\u003c/script>\\u003cscript>alert(1)"), std::string::npos) << json;
  EXPECT_EQ(occurrences(page, "<script"), 3u);  // the error recorder, the data, the page's script, no other
}

TEST(HtmlPage, LongNamesAreCutOnTheAxesAndWholeOnHover) {
  const std::string longName = "Population-with-a-very-long-name";
  auto run = results_test::handRun("a1 " + longName + " L1 1 2\nb1 b L1 1 1\n", 1, 100,
                                   [](const IndividualTest&) { return IndividualRow{}; });
  const std::string page = pageOf(run);
  EXPECT_NE(page.find(">Population-wi\xE2\x80\xA6<title>" + longName + "</title>"), std::string::npos);
}

TEST(HtmlPage, AHeaderWithTheAnswersAndTheRunTimeApart) {
  auto run = lakes(2);
  run.info.fdr = 0.25;
  run.info.answers.seed = 99;
  run.info.answers.seedGiven = true;
  run.info.threads = 2;
  const std::string page = pageOf(run);
  EXPECT_NE(page.find("<tr><th>Generations into the past</th><td>1</td></tr>"), std::string::npos);
  EXPECT_NE(page.find("<tr><th>Random number seed</th><td>99</td></tr>"), std::string::npos);
  EXPECT_NE(page.find("<tr><th>Genotype lines</th><td>7</td></tr>"), std::string::npos);
  EXPECT_NE(page.find("<p id=\"run-time\">Started 2024-05-01T09:30:00Z, wall time 0.2 s, 2 worker threads.</p>"),
            std::string::npos);
  // Every lake has fewer than 5 typed fish: all three are small, and so are all 24 tests.
  EXPECT_NE(page.find("<tr id=\"small-populations\"><th>Small populations (fewer than 5 typed members at most of "
                      "their markers)</th><td>3 of 3 populations (north, south, west); 24 of 24 tests involve one, "
                      "4 of the 4 flagged</td></tr>"),
            std::string::npos);
  EXPECT_NE(page.find("<tr id=\"flagged-count\"><th>Flagged</th><td>4 of 12 individuals and generation classes"),
            std::string::npos);
  // The floor of the p-values and what it means for the q-values, in this run's numbers.
  EXPECT_NE(page.find("<p id=\"p-floor-here\">In this run: 12 tests per generation class, smallest p-value 1 / 101 = "
                      "0.0099, tests / (replications + 1) = 0.119.</p>"),
            std::string::npos);
}

// With --method analytic nothing was simulated: the header names the method and
// leaves out what only a simulation has (replications, seed, random numbers), and
// the list drops the floor of the Monte-Carlo p-values; with a simulation all stay.
TEST(HtmlPage, TheHeaderSaysWhetherTheFiguresWereSimulated) {
  struct Case {
    bool simulated;
    bool analytic;  // analytic figures handed to the page
  };
  const std::vector<std::string> simulationOnly = {
      "<tr><th>Replications</th><td>100</td></tr>", "<tr><th>Random number seed</th><td>99</td></tr>",
      "<tr><th>Random numbers drawn</th>", "id=\"p-floor\"", "id=\"p-floor-here\""};
  for (const Case c : {Case{true, false}, Case{true, true}, Case{false, true}}) {
    SCOPED_TRACE(::testing::Message() << "simulated " << c.simulated << ", analytic " << c.analytic);
    auto run = lakes(2);
    run.info.answers.seed = 99;
    run.info.answers.seedGiven = true;
    run.info.simulated = c.simulated;
    DerivedResults derived;
    ASSERT_EQ(deriveResults(run.input(), derived), std::nullopt);
    if (c.analytic) useAnalyticFigures(run.input(), results_test::analyticFiguresOn(run.input(), 1), derived);
    const std::string page = pageOf(run, derived);
    const std::string header = page.substr(0, page.find("</header>"));
    for (const std::string& line : simulationOnly) {
      EXPECT_EQ(page.find(line) != std::string::npos, c.simulated) << line;
    }
    const bool methodRow = header.find(
                               "<tr id=\"method\"><th>Method</th><td>analytic (--method analytic): every tail "
                               "found from the genotype probabilities, exactly or by the saddlepoint "
                               "approximation; no simulation</td></tr>") != std::string::npos;
    EXPECT_EQ(methodRow, !c.simulated);
    EXPECT_EQ(header.find("<tr id=\"figures\"><th>Figures</th><td>analytic only: no Monte-Carlo figure</td></tr>") !=
                  std::string::npos,
              !c.simulated);
    // What both kinds of run have stays.
    EXPECT_NE(header.find("<tr><th>Significance level of the power tests</th>"), std::string::npos);
    EXPECT_NE(header.find("<tr><th>Genotype lines</th><td>7</td></tr>"), std::string::npos);
    EXPECT_EQ(page.find("id=\"analytic-note\"") != std::string::npos, c.analytic);
  }
}

// Where the data came from and the comment, escaped; no comment, no row.
TEST(HtmlPage, TheHeaderNamesStandardInputAndShowsTheComment) {
  struct Case {
    const char* dataFile;
    const char* comment;
    const char* shownFile;
    const char* shownComment;  // null: no comment row
  };
  const Case cases[] = {
      {"-", "first try", "standard input", "first try"},
      {"lakes.txt", "", "lakes.txt", nullptr},
      {"./-", "<b>caf\xC3\xA9</b>", "./-", "&lt;b&gt;caf\xC3\xA9&lt;/b&gt;"},
  };
  for (const Case& c : cases) {
    auto run = lakes(1);
    run.info.dataFile = c.dataFile;
    run.info.comment = c.comment;
    const std::string page = pageOf(run);
    EXPECT_NE(page.find(std::string("<h1>ostrel: ") + c.shownFile + "</h1>"), std::string::npos) << c.dataFile;
    EXPECT_NE(page.find(std::string("<tr><th>Data file</th><td>") + c.shownFile + "</td></tr>"), std::string::npos);
    if (c.shownComment != nullptr) {
      EXPECT_NE(page.find(std::string("<tr id=\"comment\"><th>Comment</th><td>") + c.shownComment + "</td></tr>"),
                std::string::npos)
          << c.comment;
    } else {
      EXPECT_EQ(page.find("id=\"comment\""), std::string::npos);
    }
  }
}

// The page's notes and the README's section "Tables and pictures" say the same.
TEST(HtmlPage, TheReadmeExplainsEachPartInTheWordsOfThePage) {
  const fs::path root = testing::testSourceDir().parent_path();
  std::string docs;
  for (const fs::path& file : {root / "README.md", root / "docs" / "tables_and_pictures.md"}) {
    if (fs::exists(file)) docs += testing::readFile(file);
  }
  // The README wraps its lines; the words and their order are what must agree.
  const auto words = [](std::string text) {
    std::replace(text.begin(), text.end(), '\n', ' ');
    std::string single;
    for (const char c : text) {
      if (c != ' ' || single.empty() || single.back() != ' ') single += c;
    }
    return single;
  };
  const std::string docWords = words(docs);
  for (const char* note : {kPowerMapNote, kNewPowerNote, kFlaggedNote, kPValueFloorNote, kAnalyticNote, kLowestPNote}) {
    EXPECT_NE(docWords.find(words(note)), std::string::npos) << note;
  }
}

}  // namespace
}  // namespace ostrel
