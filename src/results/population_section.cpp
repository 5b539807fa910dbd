/*
 * Writes the populations part of the results page by appending HTML to the caller's string.
 * appendPopulationsSection prints one table row per summary and then, for two or more populations,
 * has appendFitMap draw the fitsBest counts as an SVG grid. Both take names through populationName
 * and escape them before they reach the page. The summaries must be in population order, since the
 * map uses their position as the population index.
 */
#include "results/population_section.h"

#include <algorithm>
#include <cmath>

#include "results/display_names.h"
#include "util/formatted_text.h"
#include "util/html_text.h"

namespace ostrel {
namespace {

// From white (none) to dark blue (all members).
std::string shade(double share) {
  // NaN is replaced first because clamp would let it through to lround, which has no defined
  // result for it. A share of 0.5 gives #8c9dbc.
  const double at = std::clamp(std::isnan(share) ? 0.0 : share, 0.0, 1.0);
  std::string colour;
  appendFormatted(colour, "#%02x%02x%02x", static_cast<int>(std::lround(255 - at * (255 - 24))),
                  static_cast<int>(std::lround(255 - at * (255 - 59))),
                  static_cast<int>(std::lround(255 - at * (255 - 120))));
  return colour;
}

void appendFitMap(std::string& page, const ResultsInput& input, const std::vector<PopulationSummary>& summaries) {
  const auto populations = static_cast<std::int32_t>(summaries.size());
  // Cells shrink as populations are added: 20 give 36 pixels, 50 give 16, and 200 are held at 8,
  // so from there on the map grows instead. The inner max avoids a division by zero.
  const int cell = std::clamp(800 / std::max(populations, 1), 8, 36);
  const int labels = 110;
  const int side = cell * populations;
  appendFormatted(page,
                  "<figure>\n<figcaption>Where the members fit best (row: sample, column: likeliest population)"
                  "</figcaption>\n<svg class=\"fitmap\" width=\"%d\" height=\"%d\" role=\"img\" aria-label=\"where "
                  "the members fit best\">\n",
                  labels + side + 10, labels + side + 10);
  for (std::int32_t p = 0; p < populations; ++p) {
    const PopulationSummary& row = summaries[static_cast<std::size_t>(p)];
    // The row is divided by the members that were assigned, not by all members, so its shares sum
    // to 1. A row with none assigned stays white.
    std::int32_t assigned = 0;
    for (const std::int32_t n : row.fitsBest) assigned += n;
    for (std::int32_t q = 0; q < populations; ++q) {
      const std::int32_t n = row.fitsBest[static_cast<std::size_t>(q)];
      const double share = assigned > 0 ? static_cast<double>(n) / assigned : 0.0;
      appendFormatted(page, "<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" fill=\"%s\" stroke=\"#ddd\"><title>",
                      labels + q * cell, labels + p * cell, cell, cell, shade(share).c_str());
      appendHtmlEscaped(page, populationName(input, p));
      appendFormatted(page, ": %d of %d members likeliest in ", n, assigned);
      appendHtmlEscaped(page, populationName(input, q));
      page += "</title></rect>\n";
    }
  }
  // The font is never taller than a cell, which keeps neighbouring labels apart. SVG places text
  // by its baseline, so a third of the font size is added to the cell's middle to centre it.
  const int font = std::min(11, cell);
  for (std::int32_t p = 0; p < populations; ++p) {
    appendFormatted(page, "<text x=\"%d\" y=\"%d\" font-size=\"%d\" text-anchor=\"end\">", labels - 4,
                    labels + p * cell + cell / 2 + font / 3, font);
    // The name is cut before it is escaped, so the cut cannot fall inside an HTML entity; the
    // squares' tooltips keep the full name.
    appendHtmlEscaped(page, populationName(input, p).substr(0, 16));
    appendFormatted(page, "</text><text transform=\"translate(%d,%d) rotate(-90)\" font-size=\"%d\">",
                    labels + p * cell + cell / 2 + font / 3, labels - 4, font);
    appendHtmlEscaped(page, populationName(input, p).substr(0, 16));
    page += "</text>\n";
  }
  page += "</svg>\n</figure>\n";
}

std::string percent(double share) {
  if (std::isnan(share)) return "NA";
  std::string text;
  appendFormatted(text, "%.1f %%", 100.0 * share);
  return text;
}

}  // namespace

void appendPopulationsSection(std::string& page, const ResultsInput& input,
                              const std::vector<PopulationSummary>& summaries) {
  if (summaries.empty()) return;
  page += "<section id=\"populations\">\n<h2>Populations</h2>\n<p class=\"note\">";
  appendHtmlEscaped(page, kPopulationsNote);
  page +=
      "</p>\n<table class=\"list\" id=\"populations-table\">\n<thead><tr><th>Population</th><th>Members</th>"
      "<th>Typed markers (median)</th><th>Missing</th><th>Expected heterozygosity</th><th>Self-assignment</th>"
      "</tr></thead>\n<tbody>\n";
  for (const PopulationSummary& summary : summaries) {
    page += "<tr><td>";
    appendHtmlEscaped(page, populationName(input, summary.population));
    appendFormatted(page, "</td><td>%d</td><td>%g</td><td>%s</td><td>", summary.members, summary.typedMarkersMedian,
                    percent(summary.missingShare).c_str());
    if (std::isnan(summary.expectedHeterozygosity)) {
      page += "NA";
    } else {
      appendFormatted(page, "%.3f", summary.expectedHeterozygosity);
    }
    appendFormatted(page, "</td><td>%s</td></tr>\n", percent(summary.selfAssignment).c_str());
  }
  page += "</tbody>\n</table>\n";
  // With a single population each assigned member fits it best, so a map would show nothing.
  if (summaries.size() >= 2) appendFitMap(page, input, summaries);
  page += "</section>\n";
}

}  // namespace ostrel
