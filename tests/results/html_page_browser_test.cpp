// The page in a real browser: headless Chromium loads it without a console
// message or script error, finds P x P squares in every heat map, the
// expected rows in the flagged list and the same tests as flagged points of
// the plots, every vertical axis title clear of its labels, and takes a
// screenshot into the build folder. Without a browser the test says so and is skipped, unless
// OSTREL_REQUIRE_BROWSER=1 (set in CI) makes that a failure.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "data/genotype_loader.h"
#include "results/calibration.h"
#include "results/derived_results.h"
#include "results/html_page.h"
#include "results/population_summary.h"
#include "results/result_files.h"
#include "results/results_fixture.h"
#include "support/program_run.h"
#include "util/html_text.h"

namespace ostrel {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::TempDir;
using testing::writeFile;

constexpr int kBrowserSeconds = 180;

fs::path browserPath() {
  if (const char* chosen = std::getenv("OSTREL_BROWSER"); chosen != nullptr && *chosen != '\0') return chosen;
  for (const char* candidate : {"/usr/bin/chromium", "/usr/bin/chromium-browser"}) {
    if (::access(candidate, X_OK) == 0) return candidate;
  }
  return {};
}

bool browserRequired() {
  const char* required = std::getenv("OSTREL_REQUIRE_BROWSER");
  return required != nullptr && std::string(required) == "1";
}

struct BrowserRun {
  int exitStatus = -1;
  std::string output;  // standard output: the DOM with --dump-dom
  std::string log;     // standard error: the browser's log, console messages included
};

// Runs the browser on `page` with `extra` arguments, offline, with a profile of its own.
BrowserRun runBrowser(const fs::path& browser, const fs::path& page, const std::vector<std::string>& extra,
                      const fs::path& work) {
  std::vector<std::string> args = {browser.string(),
                                   "--headless",
                                   "--disable-gpu",
                                   "--disable-quic",
                                   "--no-first-run",
                                   "--disable-background-networking",
                                   "--disable-component-update",
                                   "--disable-sync",
                                   "--disable-extensions",
                                   "--user-data-dir=" + (work / "profile").string(),
                                   "--enable-logging=stderr",
                                   "--v=0"};
  if (::geteuid() == 0) args.push_back("--no-sandbox");  // the sandbox refuses to run as root
  args.insert(args.end(), extra.begin(), extra.end());
  args.push_back("file://" + fs::absolute(page).string());
  const fs::path out = work / "browser.out";
  const fs::path err = work / "browser.err";
  const pid_t child = ::fork();
  if (child == 0) {
    const int outFd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int errFd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int nullFd = ::open("/dev/null", O_RDONLY);
    if (outFd < 0 || errFd < 0 || nullFd < 0) ::_exit(127);
    ::dup2(nullFd, 0);
    ::dup2(outFd, 1);
    ::dup2(errFd, 2);
    ::setpgid(0, 0);  // its own group: a hung browser goes with all its helpers
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  BrowserRun run;
  if (child < 0) return run;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kBrowserSeconds);
  int status = 0;
  while (::waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(-child, SIGKILL);
      ::waitpid(child, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.output = readFile(out);
  run.log = readFile(err);
  return run;
}

// Console messages and uncaught exceptions from the browser's log; the page writes none.
std::vector<std::string> consoleLines(const std::string& log) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < log.size()) {
    std::size_t end = log.find('\n', start);
    if (end == std::string::npos) end = log.size();
    const std::string line = log.substr(start, end - start);
    if (line.find(":CONSOLE") != std::string::npos || line.find("Uncaught") != std::string::npos) {
      lines.push_back(line);
    }
    start = end + 1;
  }
  return lines;
}

std::size_t occurrences(const std::string& text, const std::string& what, std::size_t from, std::size_t to) {
  std::size_t count = 0;
  for (std::size_t at = text.find(what, from); at != std::string::npos && at < to; at = text.find(what, at + 1)) {
    ++count;
  }
  return count;
}

// What the page must show once loaded: squares per heat map and the flagged rows in order.
struct Expected {
  std::int32_t populations = 0;
  std::int32_t classes = 0;
  std::vector<std::string> flaggedIndividuals;  // escaped, in the page's order
  std::vector<std::string> flaggedRows;         // their data-row values, sorted as text
};

Expected expectedOf(const ResultsInput& input, const DerivedResults& derived) {
  Expected expected{input.data.nPopulations, input.info.answers.generationClasses, {}, {}};
  std::vector<const IndividualSummary*> flagged;
  for (const IndividualSummary& summary : derived.summaries) {
    if (summary.flagged) flagged.push_back(&summary);
  }
  // The candidates' list, then the atypical ones', each by q_individual, then p-value (the analytic
  // ones when the page has them).
  const bool analytic = derived.analytic.has_value();
  const auto q = [analytic](const IndividualSummary* s) { return analytic ? s->qIndividualAnalytic : s->qIndividual; };
  const auto p = [&](const IndividualSummary* s) {
    return analytic ? derived.analytic->rows[*s->strongestRow].pValue : derived.figures[*s->strongestRow].pValue;
  };
  std::stable_sort(flagged.begin(), flagged.end(), [&](const IndividualSummary* a, const IndividualSummary* b) {
    if (a->direction != b->direction) return a->direction == Direction::kCloserToSource;
    if (q(a) != q(b)) return q(a) < q(b);
    return p(a) < p(b);
  });
  for (const IndividualSummary* summary : flagged) {
    expected.flaggedIndividuals.push_back(htmlEscaped(nameOf(input.data.individualNames, summary->individual + 1)));
    expected.flaggedRows.push_back(std::to_string(*summary->strongestRow));
  }
  std::sort(expected.flaggedRows.begin(), expected.flaggedRows.end());
  return expected;
}

// The values of `attribute` in every element whose text starts with `open`, between from and to.
std::vector<std::string> attributeValues(const std::string& html, const std::string& open, const std::string& attribute,
                                         std::size_t from, std::size_t to) {
  std::vector<std::string> values;
  for (std::size_t at = html.find(open, from); at != std::string::npos && at < to; at = html.find(open, at + 1)) {
    const std::size_t tagEnd = html.find('>', at);
    const std::size_t start = html.find(attribute + "=\"", at);
    if (start == std::string::npos || start > tagEnd) {
      values.emplace_back("(none)");
      continue;
    }
    const std::size_t value = start + attribute.size() + 2;
    values.push_back(html.substr(value, html.find('"', value) - value));
  }
  return values;
}

// Measures the laid-out page and writes what it found into attributes of the root element.
const char* const kLayoutProbe = R"(
(function () {
  var root = document.documentElement;
  // Points of the p-value plots against the lowest line of their grid (the axis's end).
  var points = 0, below = 0;
  Array.prototype.forEach.call(document.querySelectorAll('svg.pplot'), function (svg) {
    var end = -Infinity;
    Array.prototype.forEach.call(svg.querySelectorAll('g.grid line'), function (line) {
      end = Math.max(end, line.getBoundingClientRect().bottom);
    });
    Array.prototype.forEach.call(svg.querySelectorAll('circle'), function (c) {
      ++points;
      if (c.getBoundingClientRect().bottom > end + 0.01) ++below;
    });
  });
  root.setAttribute('data-probe-points', String(points));
  root.setAttribute('data-probe-points-below', String(below));
  // A list whose last column lies beyond its box or the window is cut off.
  var cut = 0;
  Array.prototype.forEach.call(document.querySelectorAll('table.list'), function (t) {
    var heads = t.querySelectorAll('thead th');
    var right = heads[heads.length - 1].getBoundingClientRect().right;
    var box = t.parentNode.getBoundingClientRect();
    if (right > Math.min(box.right, window.innerWidth) + 0.5) ++cut;
  });
  root.setAttribute('data-probe-lists-cut', String(cut));
  var broken = 0;
  Array.prototype.forEach.call(document.querySelectorAll('nav#contents a'), function (a) {
    if (!document.getElementById(a.getAttribute('href').slice(1))) ++broken;
  });
  root.setAttribute('data-probe-broken-links', String(broken));
  // Long lists: 200 rows shown, all once the box is ticked.
  var long = 0, right = 0;
  Array.prototype.forEach.call(document.querySelectorAll('input.show-all'), function (box) {
    ++long;
    var rows = box.parentNode.querySelectorAll('tbody tr');
    var shown = function () {
      return Array.prototype.filter.call(rows, function (r) { return r.getClientRects().length > 0; }).length;
    };
    var before = shown();
    box.click();
    if (before === 200 && shown() === rows.length) ++right;
  });
  // Hovering over a square names the power its map shows and gives the value of that map.
  var data = JSON.parse(document.getElementById('ostrel-data').textContent);
  var tips = 0, tipsRight = 0;
  Array.prototype.forEach.call(document.querySelectorAll('svg.heatmap'), function (svg) {
    var cells = svg.querySelector('g.cells').children;
    if (cells.length < 2) return;
    ++tips;
    var r = cells[1].getBoundingClientRect();
    cells[1].dispatchEvent(new MouseEvent('mousemove', {bubbles: true, clientX: r.left + 1, clientY: r.top + 1}));
    var k = Number(svg.getAttribute('data-class'));
    var fresh = svg.getAttribute('data-power') === 'powerNew';
    var want = (fresh ? 'power for new individuals: ' + data.powerNew[k][1]
                      : 'power of the model (report): ' + data.power[k][1]);
    if (document.getElementById('tip').textContent.indexOf(want) >= 0) ++tipsRight;
  });
  root.setAttribute('data-probe-tips', String(tips));
  root.setAttribute('data-probe-tips-right', String(tipsRight));
  root.setAttribute('data-probe-long-lists', String(long));
  root.setAttribute('data-probe-long-lists-right', String(right));
  root.setAttribute('data-probe-done', '1');
})();
)";

std::string probeValue(const std::string& html, const std::string& name) {
  const std::size_t at = html.find(name + "=\"");
  if (at == std::string::npos) return "(none)";
  const std::size_t value = at + name.size() + 2;
  return html.substr(value, html.find('"', value) - value);
}

void checkPageInBrowser(const std::string& name, const ResultsInput& input, int screenshotHeight,
                        bool withAnalytic = false) {
  const fs::path browser = browserPath();
  if (browser.empty()) {
    if (browserRequired()) FAIL() << "OSTREL_REQUIRE_BROWSER=1 but no Chromium was found (/usr/bin/chromium)";
    GTEST_SKIP() << "no Chromium on this machine (/usr/bin/chromium): the page is not tried in a browser";
  }
  DerivedResults derived;
  ASSERT_EQ(deriveResults(input, derived), std::nullopt);
  if (withAnalytic) useAnalyticFigures(input, results_test::analyticFiguresOn(input, 1), derived);
  derived.calibration = calibrateResidents(input, derived);
  derived.populations = summarizePopulations(input.data, input.counts);
  const std::string text = htmlPageText(input, derived);
  const Expected expected = expectedOf(input, derived);
  TempDir work;
  const fs::path page = work.path() / (name + ".html");
  writeFile(page, text);
  std::printf("page %s: %zu bytes, %d populations, %d classes, %zu flagged\n", name.c_str(), text.size(),
              expected.populations, expected.classes, expected.flaggedIndividuals.size());

  const BrowserRun dom = runBrowser(browser, page, {"--dump-dom"}, work.path());
  ASSERT_EQ(dom.exitStatus, 0) << dom.log;
  EXPECT_TRUE(consoleLines(dom.log).empty()) << consoleLines(dom.log).front();
  const std::string& html = dom.output;
  ASSERT_NE(html.find("data-ready=\"1\""), std::string::npos) << "the page's script did not finish";
  EXPECT_EQ(html.find("data-errors="), std::string::npos) << html.substr(0, 400);

  const auto squares = static_cast<std::size_t>(expected.populations) * static_cast<std::size_t>(expected.populations);
  // With the analytic figures the maps of the power for new individuals come first, one per
  // class, then the report's; without them the report's alone.
  const std::vector<std::string> kinds =
      attributeValues(html, "<svg class=\"heatmap\"", "data-power", 0, std::string::npos);
  const auto classes = static_cast<std::size_t>(expected.classes);
  ASSERT_EQ(kinds.size(), withAnalytic ? 2 * classes : classes);
  for (std::size_t n = 0; n < kinds.size(); ++n) {
    EXPECT_EQ(kinds[n], withAnalytic && n < classes ? "powerNew" : "power") << "heat map " << n;
  }
  if (withAnalytic) {
    const std::size_t fresh = html.find("<th>Power for new individuals</th>");
    EXPECT_NE(fresh, std::string::npos);
    EXPECT_GT(html.find("<th>Power of the model (report)</th>"), fresh);
  }
  std::size_t maps = 0;
  for (std::size_t at = html.find("<svg class=\"heatmap\""); at != std::string::npos;
       at = html.find("<svg class=\"heatmap\"", at + 1)) {
    const std::size_t cells = html.find("<g class=\"cells\">", at);
    const std::size_t end = html.find("</g>", cells);
    EXPECT_EQ(occurrences(html, "<rect", cells, end), squares) << "heat map " << maps;
    EXPECT_EQ(occurrences(html, "<rect class=\"diag\"", cells, end), static_cast<std::size_t>(expected.populations));
    ++maps;
  }
  EXPECT_EQ(maps, kinds.size());

  // Both lists: the candidates' and the atypical ones'.
  const std::size_t body = html.find("<tbody>", html.find("id=\"flagged-table\""));
  const std::size_t bodyEnd = html.find("</tbody>", html.find("id=\"atypical-table\""));
  std::vector<std::string> shown;
  for (std::size_t at = html.find("<tr data-row", body); at != std::string::npos && at < bodyEnd;
       at = html.find("<tr data-row", at + 1)) {
    const std::size_t from = html.find("<td>", at) + 4;
    shown.push_back(html.substr(from, html.find("</td>", from) - from));
  }
  EXPECT_EQ(shown, expected.flaggedIndividuals);

  // The list and the plots show the same tests: the rows behind the list and the flagged points.
  std::vector<std::string> listed = attributeValues(html, "<tr data-row", "data-row", body, bodyEnd);
  std::vector<std::string> plotted =
      attributeValues(html, "<circle", "data-row", html.find("id=\"lowest-p\""), std::string::npos);
  plotted.erase(std::remove(plotted.begin(), plotted.end(), "(none)"), plotted.end());
  std::sort(listed.begin(), listed.end());
  std::sort(plotted.begin(), plotted.end());
  EXPECT_EQ(listed, expected.flaggedRows);
  if (expected.populations >= 2) {
    EXPECT_EQ(plotted, expected.flaggedRows);
  }

  // Every vertical axis title stands clear of the labels beside it, as the browser drew them.
  const std::vector<std::string> gaps = attributeValues(html, "<svg class=", "data-title-gap", 0, std::string::npos);
  std::size_t measured = 0;
  for (const std::string& gap : gaps) {
    if (gap == "(none)") continue;
    ++measured;
    EXPECT_GE(std::stoi(gap), 2) << "a vertical axis title runs into its labels";
  }
  EXPECT_EQ(measured, expected.populations >= 2 ? kinds.size() + classes : kinds.size());

  // Laid out at 1,400 px: no point of a plot on or below its axis's end, no list wider than its
  // box, every link of the contents bar leading to its section, and a long list showing its first
  // 200 rows until its box is ticked. A probe added to a copy of the page measures them.
  {
    std::string probed = text;
    probed.insert(probed.rfind("</body>"), std::string("<script>\n") + kLayoutProbe + "</script>\n");
    const fs::path probePage = work.path() / (name + "-probe.html");
    writeFile(probePage, probed);
    const BrowserRun probeRun = runBrowser(browser, probePage, {"--window-size=1400,1000", "--dump-dom"}, work.path());
    ASSERT_EQ(probeRun.exitStatus, 0) << probeRun.log;
    const std::string& laid = probeRun.output;
    ASSERT_NE(laid.find("data-probe-done=\"1\""), std::string::npos) << "the probe did not finish";
    std::printf("at 1400 px: %s points, %s below the axis, %s lists cut, %s long lists (%s right)\n",
                probeValue(laid, "data-probe-points").c_str(), probeValue(laid, "data-probe-points-below").c_str(),
                probeValue(laid, "data-probe-lists-cut").c_str(), probeValue(laid, "data-probe-long-lists").c_str(),
                probeValue(laid, "data-probe-long-lists-right").c_str());
    EXPECT_EQ(probeValue(laid, "data-probe-points-below"), "0");
    EXPECT_NE(probeValue(laid, "data-probe-points"), "0");
    EXPECT_EQ(probeValue(laid, "data-probe-lists-cut"), "0");
    EXPECT_EQ(probeValue(laid, "data-probe-broken-links"), "0");
    EXPECT_EQ(probeValue(laid, "data-probe-tips-right"), probeValue(laid, "data-probe-tips"));
    EXPECT_EQ(probeValue(laid, "data-probe-tips"), std::to_string(expected.populations >= 2 ? kinds.size() : 0));
    EXPECT_EQ(probeValue(laid, "data-probe-long-lists"), probeValue(laid, "data-probe-long-lists-right"));
    if (name == "long-list") {
      EXPECT_EQ(probeValue(laid, "data-probe-long-lists"), "1");
    }
  }

  // The page and its picture stay in the build folder, to be looked at.
  const fs::path shots = fs::path(OSTREL_BUILD_DIR) / "screenshots";
  fs::create_directories(shots);
  writeFile(shots / (name + ".html"), text);
  const fs::path shot = shots / (name + ".png");
  fs::remove(shot);
  const BrowserRun picture = runBrowser(
      browser, page,
      {"--hide-scrollbars", "--window-size=1100," + std::to_string(screenshotHeight), "--screenshot=" + shot.string()},
      work.path());
  ASSERT_EQ(picture.exitStatus, 0) << picture.log;
  EXPECT_TRUE(consoleLines(picture.log).empty()) << consoleLines(picture.log).front();
  const std::string png = readFile(shot);
  ASSERT_GT(png.size(), 8u);
  EXPECT_EQ(png.substr(1, 3), "PNG");
  std::printf("screenshot %s (%zu bytes)\n", shot.c_str(), png.size());
}

TEST(HtmlPageInBrowser, SampleData) {
  const auto run =
      results_test::wholeRun(testing::testSourceDir().parent_path() / "examples" / "sample.txt", 3, 1000, 0.01);
  checkPageInBrowser("sample", run->input(), 2400);
}

// With the analytic figures: the maps of the power for new individuals first, the report's
// beside them, the list's two powers, and the hover text of each map.
TEST(HtmlPageInBrowser, SampleDataWithTheAnalyticFigures) {
  const auto run =
      results_test::wholeRun(testing::testSourceDir().parent_path() / "examples" / "sample.txt", 2, 200, 0.05);
  checkPageInBrowser("sample-analytic", run->input(), 3000, true);
}

TEST(HtmlPageInBrowser, NancyCats) {
#ifdef OSTREL_SANITIZED
  GTEST_SKIP() << "release only: a whole run is too slow without optimisation";
#endif
  if (testing::sharedDataDir().empty()) GTEST_SKIP() << "shared data sets are absent";
  const auto run = results_test::wholeRun(testing::sharedDataDir() / "nancycats.txt", 2, 100, 0.05);
  checkPageInBrowser("nancycats", run->input(), 3000);
}

// Axis labels of the widest letters next to one-letter names: the titles stay clear of both.
TEST(HtmlPageInBrowser, WideAndShortNames) {
  std::string data;
  const char* names[] = {"WWWWWWWWWWWWWWWWWW", "A", "MMMMMMMMMMMMMM", "b", "\xC3\x89\xC3\x89\xC3\x89\xC3\x89\xC3\x89"};
  for (int p = 0; p < 5; ++p) {
    for (int member = 0; member < 3; ++member) {
      data += 'i';
      data += std::to_string(p);
      data += '_';
      data += std::to_string(member);
      data += ' ';
      data += names[p];
      data += " L1 ";
      data += std::to_string(1 + member);
      data += ' ';
      data += std::to_string(1 + p);
      data += '\n';
    }
  }
  const results_test::HandRun run = results_test::handRun(data, 2, 100, [](const IndividualTest& test) {
    IndividualRow row;
    row.tailCount = test.source == 0 ? 0 : 50;
    row.tailFraction = static_cast<double>(row.tailCount) / 100.0;
    row.stars = test.source == 0 ? "  **" : "";
    row.observedRatio = 1.0 - test.source;
    return row;
  });
  checkPageInBrowser("wide-names", run.input(), 2000);
}

// A list of 250 individuals with every column a run with analytic figures has: at 1,400 px it
// is not cut off, and it shows 200 rows until its box is ticked.
TEST(HtmlPageInBrowser, ALongListWithEveryColumn) {
  std::string data;
  for (int i = 0; i < 250; ++i) {
    const std::string number = std::to_string(i);
    data.append("north_").append(number).append(" north L1 1 2\nsouth_").append(number).append(" south L1 2 2\n");
  }
  const results_test::HandRun run = results_test::handRun(data, 1, 1000, [](const IndividualTest& test) {
    IndividualRow row;
    row.observedRatio = -3.0;
    row.tailCount = test.sample == 0 ? 0 : 500;
    row.tailFraction = static_cast<double>(row.tailCount) / 1000.0;
    row.stars = test.sample == 0 ? "  **" : "";
    row.power = 0.9;
    row.markers = 1;
    return row;
  });
  checkPageInBrowser("long-list", run.input(), 2000, true);
}

// eHGDP's shape at its largest (79 populations, 1350 individuals, 5 classes) with made-up
// powers and rows: the page's weight and the browser's work depend on the shape alone.
TEST(HtmlPageInBrowser, LargestSharedDataSetShape) {
#ifdef OSTREL_SANITIZED
  GTEST_SKIP() << "release only";
#endif
  if (testing::sharedDataDir().empty()) GTEST_SKIP() << "shared data sets are absent";
  constexpr std::int32_t kClasses = 5;
  constexpr std::int32_t kReplications = 1000;
  results_test::HandRun run;
  {
    std::FILE* input = std::fopen((testing::sharedDataDir() / "eHGDP.txt").c_str(), "r");
    ASSERT_NE(input, nullptr);
    run.fixture.data = *loadGenotypeData(input, [&](const GenotypeData& loaded) {
      allocatePopulationCounts(loaded, run.fixture.counts);
      allocatePowerMatrix(run.fixture.power, loaded.nPopulations, kClasses);
    });
    buildPopulationMembers(run.fixture.data, run.fixture.counts);
    countAlleles(run.fixture.data, run.fixture.counts);
  }
  run.fixture.answers.generationClasses = kClasses;
  run.fixture.answers.replications = kReplications;
  const GenotypeData& data = run.fixture.data;
  std::uint64_t mix = 88172645463325252ULL;  // xorshift: varied, repeatable made-up values
  const auto next = [&]() {
    mix ^= mix << 13;
    mix ^= mix >> 7;
    mix ^= mix << 17;
    return static_cast<std::int32_t>(mix % (kReplications + 1));
  };
  for (std::int32_t k = 0; k < kClasses; ++k) {
    for (std::int32_t p = 0; p < data.nPopulations; ++p) {
      for (std::int32_t q = 0; q < data.nPopulations; ++q) {
        if (p != q) powerAt(run.fixture.power, p, q, k) = next() / static_cast<double>(kReplications);
      }
    }
  }
  for (std::int32_t s = 0; s < kClasses; ++s) {
    for (std::int32_t g = 0; g < data.nPopulations; ++g) {
      for (const std::int32_t i : run.fixture.counts.popMembers[static_cast<std::size_t>(g)]) {
        for (std::int32_t gg = 0; gg < data.nPopulations; ++gg) {
          if (gg == g) continue;
          IndividualRow row;
          const std::int32_t count = next() % 300;
          row.tailFraction = count / static_cast<double>(kReplications);
          row.tailCount = count;
          row.observedRatio = count / 10.0 - 12.5;
          row.power = next() / static_cast<double>(kReplications);
          row.markers = 600;
          row.stars = count < 10 ? "  **" : count < 50 ? "  *" : "";
          run.rows.push_back(IndividualResult{IndividualTest{s, g, i, gg}, row});
        }
      }
    }
  }
  run.info = describeRun(run.fixture.answers, run.fixture.tuning.threads, data, run.fixture.counts);
  run.info.dataFile = "eHGDP.txt";
  {
    // The cost of the tables at this size, for the record.
    TempDir tables;
    const auto start = std::chrono::steady_clock::now();
    // Made-up rows: the cost of the files themselves, without the analytic figures of 500,000 tests.
    ASSERT_EQ(writeResultFiles(ResultsRequest{tables.path() / "t", tables.path() / "p.html", false}, run.input()),
              std::nullopt);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::uintmax_t bytes = 0;
    for (const auto& entry : fs::directory_iterator(tables.path() / "t")) bytes += entry.file_size();
    std::printf("tables and page of %zu rows: %.2f s; tables %ju bytes\n", run.rows.size(), seconds, bytes);
  }
  checkPageInBrowser("eHGDP-shape", run.input(), 4000);
}

}  // namespace
}  // namespace ostrel
