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
    row.alpha = test.individual == 4 ? 0.0 : test.individual == 1 ? 0.03 : 0.5;
    row.stars = test.individual == 4 ? "  **" : test.individual == 1 ? "  *" : "";
    row.power = 0.75;
    return row;
  });
}

std::string pageOf(const results_test::HandRun& run) {
  DerivedResults derived;
  EXPECT_EQ(deriveResults(run.input(), derived), std::nullopt);
  return htmlPageText(run.input(), derived);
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

TEST(HtmlPage, FlaggedIndividualsAreSortedByPValue) {
  const std::string page = pageOf(lakes(1));
  const auto table = elements(page, "<table class=\"list\" id=\"flagged-table\">", "</table>");
  ASSERT_EQ(table.size(), 1u);
  const auto rows = elements(table[0], "<tr><td>", "</tr>");
  ASSERT_EQ(rows.size(), 2u);
  // w1: p = 1/101; n2: p = 4/101. Best source: the lowest ratio, that is the last other population.
  EXPECT_EQ(rows[0],
            "<tr><td>w1</td><td>west</td><td>0</td><td>south</td><td>-2.0000</td><td>0.0099</td><td>0.0594</td>"
            "<td>0.7500</td><td>**</td>");
  EXPECT_EQ(rows[1].substr(0, 35), "<tr><td>n2</td><td>north</td><td>0<");
  EXPECT_NE(page.find("<p>2 of 6 individuals and generation classes are flagged.</p>"), std::string::npos);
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
  EXPECT_EQ(occurrences(page, "<script"), 3u);  // the error recorder, the data, the hover texts, no other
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
  run.info.seed = 99;
  run.info.threads = 2;
  const std::string page = pageOf(run);
  EXPECT_NE(page.find("<tr><th>Generations into the past</th><td>1</td></tr>"), std::string::npos);
  EXPECT_NE(page.find("<tr><th>Random number seed</th><td>99</td></tr>"), std::string::npos);
  EXPECT_NE(page.find("<tr><th>Genotype lines</th><td>7</td></tr>"), std::string::npos);
  EXPECT_NE(page.find("<p id=\"run-time\">Started 2024-05-01T09:30:00Z, wall time 0.2 s, 2 worker threads.</p>"),
            std::string::npos);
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
  for (const char* note : {kPowerMapNote, kFlaggedNote, kLowestPNote}) {
    EXPECT_NE(docWords.find(words(note)), std::string::npos) << note;
  }
}

}  // namespace
}  // namespace ostrel
