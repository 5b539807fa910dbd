/*
 * Renders the residents' calibration as HTML: a one-line summary for the page header and a full
 * section with note, warnings, table and one QQ plot per population. Both entry points ask
 * misfitWarnings for the same lines, so header and section agree. The table prints
 * derived.calibration as it stands, while the plots collect their p-values afresh from the
 * individual rows. Everything is appended to the caller's string, so the order of the calls is the
 * order on the page.
 */
#include "results/calibration_section.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "results/calibration.h"
#include "results/display_names.h"
#include "util/formatted_text.h"
#include "util/html_text.h"
#include "util/number_text.h"

namespace ostrel {
namespace {

constexpr int kPlotSide = 150;
constexpr int kPlotMargin = 26;
// At most this many points per plot: the smallest p-values all, the rest spread evenly in rank.
constexpr std::size_t kMostPoints = 200;

// Analytic p-values win as soon as they are present, for every row alike, so one plot never mixes
// the two kinds. Both vectors are indexed like input.rows.
double pValueOf(const DerivedResults& derived, std::size_t row) {
  return derived.analytic ? derived.analytic->rows[row].pValue : derived.figures[row].pValue;
}

std::string share(double value) {
  std::string text;
  appendFormatted(text, "%.1f %%", 100.0 * value);
  return text;
}

// Plots sorted observed p-values against the quantiles a uniform sample of the same size would
// give. Only generation 0 tests of the population's own members enter; without such a test no
// figure is written.
void appendQqPlot(std::string& page, const ResultsInput& input, const DerivedResults& derived,
                  std::int32_t population) {
  std::vector<double> p;
  for (std::size_t n = 0; n < input.rows.size(); ++n) {
    const IndividualTest& test = input.rows[n].test;
    if (test.generationClass == 0 && test.sample == population) p.push_back(pValueOf(derived, n));
  }
  if (p.empty()) return;
  std::sort(p.begin(), p.end());
  const auto count = static_cast<double>(p.size());
  // The value at a rank is expected at the middle of its 1/count slice, which keeps the logarithm
  // finite at rank 0. With 10 values the smallest is expected at 0.05, plotted at 1.30.
  const auto expectedOf = [count](std::size_t rank) { return -std::log10((static_cast<double>(rank) + 0.5) / count); };
  // The axes reach past the largest value on either side, at least to 2 (p = 0.01).
  double top = std::max(2.0, expectedOf(0));
  // A p-value of 0 would give an infinite axis; the clamp ends it at 300. The points below use the
  // same clamp and so stay inside the frame.
  for (const double value : p) top = std::max(top, -std::log10(std::max(value, 1e-300)));
  top = std::ceil(top);
  const auto x = [&](double v) { return kPlotMargin + v / top * kPlotSide; };
  // SVG counts y downwards, so the value is subtracted: 0 lands at 163, the frame's bottom edge,
  // and top at 13.
  const auto y = [&](double v) { return kPlotMargin / 2 + kPlotSide - v / top * kPlotSide; };
  page += "<figure class=\"qq\">\n<figcaption>";
  appendHtmlEscaped(page, populationName(input, population));
  page += "</figcaption>\n";
  appendFormatted(page,
                  "<svg class=\"qq\" width=\"%d\" height=\"%d\" role=\"img\" aria-label=\"QQ plot of the residents' "
                  "p-values\">\n",
                  kPlotMargin + kPlotSide + 8, kPlotSide + kPlotMargin + 14);
  // Both axes run from 0 to the same top, so the diagonal marks where observed equals expected.
  // The frame comes first because later SVG elements are painted over earlier ones.
  appendFormatted(page,
                  "<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" fill=\"#f7f7f9\" stroke=\"#ccc\"/>\n"
                  "<line class=\"diagonal\" x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#888\" "
                  "stroke-dasharray=\"4 3\"/>\n",
                  kPlotMargin, kPlotMargin / 2, kPlotSide, kPlotSide, x(0), y(0), x(top), y(top));
  appendFormatted(page,
                  "<text x=\"%d\" y=\"%d\" font-size=\"10\" text-anchor=\"middle\">expected -log10 p (0 to %g)</text>\n"
                  "<text transform=\"translate(10,%d) rotate(-90)\" font-size=\"10\" text-anchor=\"middle\">observed"
                  "</text>\n",
                  kPlotMargin + kPlotSide / 2, kPlotSide + kPlotMargin + 10, top, kPlotMargin / 2 + kPlotSide / 2);
  page += "<g class=\"points\" fill=\"#3f6ea8\" fill-opacity=\"0.7\">\n";
  // At least 1, as the remainder below would otherwise divide by zero for short lists. 1000 values
  // give a step of 5: ranks 0 to 19, then 20, 25, 30 and so on.
  const std::size_t step = std::max<std::size_t>(1, p.size() / kMostPoints);
  for (std::size_t rank = 0; rank < p.size(); ++rank) {
    // The tail, where the eye looks, keeps every point.
    if (rank >= 20 && rank % step != 0) continue;
    const double observed = -std::log10(std::max(p[rank], 1e-300));
    appendFormatted(page, "<circle cx=\"%.1f\" cy=\"%.1f\" r=\"1.8\"/>", x(expectedOf(rank)), y(observed));
  }
  page += "\n</g>\n</svg>\n</figure>\n";
}

}  // namespace

// Returns markup, not plain text: the warnings are escaped here and joined by line breaks, so the
// caller must not escape the result again.
std::string calibrationSummary(const ResultsInput& input, const DerivedResults& derived) {
  const std::vector<std::string> warnings = misfitWarnings(input, derived.calibration);
  if (warnings.empty()) {
    return "every population's residents fit the model (see Residents' calibration)";
  }
  std::string text;
  for (const std::string& warning : warnings) {
    if (!text.empty()) text += "<br>";
    appendHtmlEscaped(text, warning);
  }
  return text;
}

void appendCalibrationSection(std::string& page, const ResultsInput& input, const DerivedResults& derived) {
  if (derived.calibration.empty()) return;
  // The page's contents bar finds sections by searching for this opening tag and the heading after
  // it; keep that form if the markup changes.
  page += "<section id=\"calibration\">\n<h2>Residents' calibration</h2>\n<p class=\"note\">";
  appendHtmlEscaped(page, kCalibrationNote);
  page += "</p>\n";
  for (const std::string& warning : misfitWarnings(input, derived.calibration)) {
    page += "<p class=\"warning\">";
    appendHtmlEscaped(page, warning);
    page += "</p>\n";
  }
  page +=
      "<table class=\"list\" id=\"calibration-table\">\n<thead><tr><th>Population</th><th>Generation</th>"
      "<th>Members</th><th>Tests</th><th>p &lt; 0.05</th><th>p &gt; 0.95</th><th>Band (99.9 %)</th>"
      "<th>Variance ratio</th><th>Misfit</th></tr></thead>\n<tbody>\n";
  for (const CalibrationRow& row : derived.calibration) {
    page += row.misfit ? "<tr class=\"misfit\"><td>" : "<tr><td>";
    appendHtmlEscaped(page, populationName(input, row.population));
    // The strings made by share live until the end of this statement, so their c_str pointers stay
    // valid during the call.
    appendFormatted(page, "</td><td>%d</td><td>%d</td><td>%lld</td><td>%s</td><td>%s</td><td>%s to %s</td><td>",
                    row.generationClass, row.members, static_cast<long long>(row.tests), share(row.shareBelow).c_str(),
                    share(row.shareAbove).c_str(), share(row.bandLow).c_str(), share(row.bandHigh).c_str());
    // NaN marks a ratio that does not exist, as for the mixture classes; formatting it would print
    // a bare "nan".
    if (std::isnan(row.varianceRatio)) {
      page += "NA";
    } else {
      appendFormatted(page, "%.2f", row.varianceRatio);
    }
    page += row.misfit ? "</td><td>yes</td></tr>\n" : "</td><td></td></tr>\n";
  }
  page += "</tbody>\n</table>\n<div class=\"maps qq-plots\">\n";
  for (std::int32_t p = 0; p < input.data.nPopulations; ++p) appendQqPlot(page, input, derived, p);
  page += "</div>\n</section>\n";
}

}  // namespace ostrel
