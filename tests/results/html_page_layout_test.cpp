// The page's layout as the text gives it: the p-value plots reach below their smallest point, a
// contents bar links every section, long lists show their first rows with a box for all, an
// analytic run's colour scale follows its powers, not a replication count it never ran, and
// --population-order arranges the maps, the plots and the hover data alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "analysis/analytic_figures.h"
#include "results/derived_results.h"
#include "results/html_page.h"
#include "results/results_fixture.h"

namespace ostrel {
namespace {

std::vector<std::string> elements(const std::string& page, const std::string& open, const std::string& close,
                                  std::size_t from = 0, std::size_t to = std::string::npos) {
  std::vector<std::string> found;
  for (std::size_t at = page.find(open, from); at != std::string::npos && at < to; at = page.find(open, at + 1)) {
    found.push_back(page.substr(at, page.find(close, at + open.size()) - at));
  }
  return found;
}

double attribute(const std::string& element, const std::string& name) {
  const std::size_t at = element.find(" " + name + "=\"");
  if (at == std::string::npos) return NAN;
  return std::stod(element.substr(at + name.size() + 3));
}

// Rows of a made-up run: individual `flagged` has the smallest tail count.
results_test::HandRun lakes(std::int32_t replications, std::int32_t flaggedTail) {
  return results_test::handRun(results_test::kLakes, 1, replications, [=](const IndividualTest& test) {
    IndividualRow row;
    row.observedRatio = -1.0 - test.source;
    row.tailCount = test.individual == 4 ? flaggedTail : 50;
    row.tailFraction = static_cast<double>(row.tailCount) / static_cast<double>(replications);
    row.stars = test.individual == 4 ? "  **" : "";
    row.power = 0.75;
    return row;
  });
}

std::string pageOf(const results_test::HandRun& run) {
  DerivedResults derived;
  EXPECT_EQ(deriveResults(run.input(), derived), std::nullopt);
  return htmlPageText(run.input(), derived);
}

// Whatever the smallest p-value, every point lies above the axis's last labelled decade, with
// room for its disc: 1/101 just below a decade, 1/100 on one, 1/1001 just above the next.
TEST(HtmlPageLayout, ThePValueAxisReachesBelowTheSmallestPoint) {
  struct Row {
    std::int32_t replications;
    std::int32_t tail;
    const char* lastTick;
  };
  for (const Row& row : {Row{100, 0, ">0.001<"}, Row{99, 0, ">0.001<"}, Row{1000, 0, ">0.0001<"}}) {
    SCOPED_TRACE(row.replications);
    const std::string page = pageOf(lakes(row.replications, row.tail));
    const std::string plot = elements(page, "<svg class=\"pplot\"", "</svg>").at(0);
    double axisEnd = 0;
    for (const std::string& line : elements(plot, "<line x1", "/>", plot.find("<g class=\"grid\">"),
                                            plot.find("</g>", plot.find("<g class=\"grid\">")))) {
      axisEnd = std::max(axisEnd, attribute(line, "y1"));
    }
    const std::vector<std::string> points = elements(plot, "<circle", ">");
    ASSERT_FALSE(points.empty());
    for (const std::string& point : points) {
      EXPECT_LE(attribute(point, "cy") + attribute(point, "r"), axisEnd) << point;
    }
    const std::string labels = elements(plot, "<g class=\"y-labels\"", "</g>").at(0);
    EXPECT_EQ(labels.rfind("</text>") + 1, labels.rfind(row.lastTick) + std::string(row.lastTick).size()) << labels;
  }
}

TEST(HtmlPageLayout, AContentsBarLinksEverySectionInOrder) {
  const std::string page = pageOf(lakes(100, 0));
  const std::string bar = elements(page, "<nav id=\"contents\"", "</nav>").at(0);
  EXPECT_GT(page.find("<nav id=\"contents\""), page.find("</header>"));
  std::vector<std::string> linked;
  for (const std::string& link : elements(bar, "href=\"#", "\"")) linked.push_back(link.substr(7));
  std::vector<std::string> sections = {"run"};
  for (const std::string& section : elements(page, "<section id=\"", "\"")) sections.push_back(section.substr(13));
  EXPECT_EQ(linked, sections);
  EXPECT_GE(sections.size(), 4u);
  for (const std::string& id : linked) {
    std::string attribute = "id=\"";
    attribute.append(id).append("\"");
    EXPECT_EQ(elements(page, attribute, ">").size(), 1u) << id;
  }
}

// 250 individuals flagged against the one other population: the list shows 200 and offers all.
TEST(HtmlPageLayout, ALongListShowsItsFirstRowsAndABoxForAll) {
  for (const int members : {250, 150}) {
    SCOPED_TRACE(members);
    std::string data;
    for (int i = 0; i < members; ++i) {
      const std::string number = std::to_string(i);
      data.append("a").append(number).append(" north L1 1 2\nb").append(number).append(" south L1 2 2\n");
    }
    const auto run = results_test::handRun(data, 1, 1000, [](const IndividualTest& test) {
      IndividualRow row;
      row.observedRatio = -3.0;
      row.tailCount = test.sample == 0 ? 0 : 500;
      row.tailFraction = static_cast<double>(row.tailCount) / 1000.0;
      return row;
    });
    const std::string page = pageOf(run);
    const bool offered =
        page.find(
            "<input type=\"checkbox\" class=\"show-all\" id=\"all-flagged-table\"><label "
            "for=\"all-flagged-table\"> show all 250 rows (the first 200 are shown)</label>") != std::string::npos;
    EXPECT_EQ(offered, members > 200);
    EXPECT_NE(page.find(".show-all:not(:checked)~.list-scroll tbody tr:nth-child(n+201){display:none}"),
              std::string::npos);
    // Numbers such as 9.22e-124 keep to one line; the headings above them may wrap.
    EXPECT_NE(page.find("#flagged-table td:nth-child(3){white-space:nowrap}"), std::string::npos);
    EXPECT_EQ(page.find("#flagged-table td:nth-child(1){white-space:nowrap}"), std::string::npos);
  }
}

// An analytic run drew no random numbers: its scale reaches the decade of its largest power.
TEST(HtmlPageLayout, AnAnalyticRunsColourScaleFollowsItsPowers) {
  struct Row {
    bool simulated;
    std::int32_t replications;
    double power;
    const char* end;
  };
  for (const Row& row : {Row{false, 100, 1.0 - 1e-5, "\xE2\x89\xA5 0.99999"},
                         Row{false, 10000, 0.9, "\xE2\x89\xA5 0.99"}, Row{false, 100, 1.0, "\xE2\x89\xA5 0.999999"},
                         Row{true, 100, 1.0 - 1e-5, "\xE2\x89\xA5 0.99"}, Row{true, 1000, 0.9, "\xE2\x89\xA5 0.999"}}) {
    SCOPED_TRACE(::testing::Message() << row.simulated << " " << row.power);
    auto run = lakes(row.replications, 0);
    run.info.simulated = row.simulated;
    for (double& power : run.fixture.power.values) power = row.power;
    DerivedResults derived;
    ASSERT_EQ(deriveResults(run.input(), derived), std::nullopt);
    useAnalyticFigures(run.input(), results_test::analyticFiguresOn(run.input(), 1), derived);
    for (AnalyticPowerCell& cell : derived.analytic->cells) cell.power = row.power;
    const std::string page = htmlPageText(run.input(), derived);
    const std::string legend = elements(page, "<svg class=\"legend\"", "</svg>").at(0);
    std::string tick = ">";
    tick.append(row.end).append("<");
    EXPECT_NE(legend.find(tick), std::string::npos) << legend;
  }
}

TEST(HtmlPageLayout, ThePopulationOrderArrangesMapsPlotsAndHoverData) {
  auto run = lakes(100, 0);
  // north 0, south 1, west 2, shown as west, north, south.
  run.info.populationOrder = {2, 0, 1};
  for (double& power : run.fixture.power.values) power = 0.0;
  powerAt(run.fixture.power, 2, 0, 0) = 1.0;  // west tested against north
  const std::string page = pageOf(run);
  const auto labelsOf = [](const std::string& group) {
    std::vector<std::string> names;
    for (const std::string& title : elements(group, "<title>", "</title>")) names.push_back(title.substr(7));
    return names;
  };
  const std::vector<std::string> shown = {"west", "north", "south"};
  const std::string map = elements(page, "<svg class=\"heatmap\"", "</svg>").at(0);
  EXPECT_EQ(labelsOf(elements(map, "<g class=\"rows y-labels\"", "</g>").at(0)), shown);
  EXPECT_EQ(labelsOf(elements(map, "<g class=\"columns\"", "</g>").at(0)), shown);
  // The square of row 0 (west) and column 1 (north) is the one at full power: the second square.
  const std::vector<std::string> squares = elements(elements(map, "<g class=\"cells\">", "</g>").at(0), "<rect", "/>");
  ASSERT_EQ(squares.size(), 9u);
  for (std::size_t n = 0; n < squares.size(); ++n) {
    if (n % 4 == 0) continue;  // the diagonal
    EXPECT_EQ(squares[n].find("#fde725") != std::string::npos, n == 1) << n << squares[n];
  }
  const std::string plot = elements(page, "<svg class=\"pplot\"", "</svg>").at(0);
  EXPECT_EQ(labelsOf(elements(plot, "<g class=\"columns\"", "</g>").at(0)), shown);
  EXPECT_NE(page.find("\"populations\":[\"west\",\"north\",\"south\"]"), std::string::npos);
  EXPECT_NE(page.find("\"power\":[[null,1.0,0.0,"), std::string::npos);
}

}  // namespace
}  // namespace ostrel
