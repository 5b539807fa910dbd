#include "results/html_page.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <numeric>
#include <string_view>

#include "analysis/test_rows.h"
#include "util/html_text.h"
#include "util/number_text.h"

namespace ostrel {
namespace {

// printf onto the end of the page; only for numbers and fixed text, never for names.
void appendf(std::string& page, const char* format, ...) __attribute__((format(printf, 2, 3)));
void appendf(std::string& page, const char* format, ...) {
  char buffer[512];
  va_list args;
  va_start(args, format);
  const int length = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  if (length > 0) page.append(buffer, std::min(static_cast<std::size_t>(length), sizeof buffer - 1));
}

std::string_view populationName(const ResultsInput& input, std::int32_t p) {
  return nameOf(input.data.populationNames, p + 1);
}

std::string_view individualName(const ResultsInput& input, std::int32_t i) {
  return nameOf(input.data.individualNames, i + 1);
}

std::int32_t classesOf(const ResultsInput& input) { return input.info.generations > 0 ? input.info.generations : 0; }

std::string classTitle(std::int32_t k) {
  return k == 0 ? std::string("Generation 0 (no mixture)") : "Mixture generation " + std::to_string(k);
}

// The colour scale of the heat maps: viridis at nine points, linear between them in sRGB.
// Dark blue-violet for 0, yellow for 1, readable in grey and by most colour-blind readers.
constexpr std::array<std::array<int, 3>, 9> kScale = {{{68, 1, 84},
                                                       {72, 40, 120},
                                                       {62, 73, 137},
                                                       {49, 104, 142},
                                                       {38, 130, 142},
                                                       {31, 158, 137},
                                                       {53, 183, 121},
                                                       {110, 206, 88},
                                                       {253, 231, 37}}};

std::array<int, 3> scaleColour(double value) {
  const double at = std::clamp(std::isnan(value) ? 0.0 : value, 0.0, 1.0) * static_cast<double>(kScale.size() - 1);
  const auto low = std::min(static_cast<std::size_t>(at), kScale.size() - 2);
  const double share = at - static_cast<double>(low);
  std::array<int, 3> colour{};
  for (std::size_t c = 0; c < 3; ++c) {
    const double mixed =
        static_cast<double>(kScale[low][c]) + share * static_cast<double>(kScale[low + 1][c] - kScale[low][c]);
    colour[c] = static_cast<int>(std::lround(mixed));
  }
  return colour;
}

std::string hexColour(const std::array<int, 3>& colour) {
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", colour[0], colour[1], colour[2]);
  return text;
}

// Axis labels: whole names up to this length, longer ones cut with an ellipsis (the whole
// name is in the label's <title>, shown on hover).
constexpr std::size_t kLabelCharacters = 14;

std::size_t utf8Length(std::string_view text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// The label's text: the name, or its first characters and an ellipsis, never cutting a UTF-8 sequence.
std::string shortLabel(std::string_view name) {
  if (utf8Length(name) <= kLabelCharacters) return std::string(name);
  std::size_t kept = 0;
  std::size_t end = 0;
  while (end < name.size()) {
    if ((static_cast<unsigned char>(name[end]) & 0xC0) != 0x80) {
      if (kept == kLabelCharacters - 1) break;
      ++kept;
    }
    ++end;
  }
  return std::string(name.substr(0, end)) + "\xE2\x80\xA6";
}

void appendLabel(std::string& page, std::string_view name) {
  appendHtmlEscaped(page, shortLabel(name));
  page += "<title>";
  appendHtmlEscaped(page, name);
  page += "</title>";
}

// The width an axis needs for the labels of all populations at this font size.
int labelSpace(const ResultsInput& input, int fontSize) {
  std::size_t longest = 1;
  for (std::int32_t p = 0; p < input.data.nPopulations; ++p) {
    longest = std::max(longest, std::min(utf8Length(populationName(input, p)), kLabelCharacters));
  }
  return static_cast<int>(static_cast<double>(longest) * fontSize * 0.62) + 8;
}

constexpr const char* kStyle = R"(<style>
body{font:14px/1.45 system-ui,-apple-system,"Segoe UI",Roboto,"Helvetica Neue",Arial,sans-serif;color:#1d1d1d;background:#fff;margin:0 auto;max-width:1180px;padding:1em 1.5em 3em}
h1{font-size:1.45em;margin:.3em 0 .2em}h2{font-size:1.15em;margin:2em 0 .5em;padding-bottom:.2em;border-bottom:1px solid #ddd}
.note{background:#f5f6f7;border-left:3px solid #9aa5b1;padding:.45em .9em;max-width:62em;margin:.4em 0 1em;color:#333}
table{border-collapse:collapse}th,td{padding:2px 10px 2px 0;text-align:left;vertical-align:top}
table.list th{border-bottom:1px solid #bbb}table.list td{border-bottom:1px solid #eee}
td.n,th.n,#flagged-table td:nth-child(3),#flagged-table td:nth-child(n+5):nth-child(-n+8){text-align:right;font-variant-numeric:tabular-nums}
.maps{display:flex;flex-wrap:wrap;gap:0 2.5em}figure{margin:1em 0 2em;overflow-x:auto;max-width:100%}figcaption{font-weight:600;margin-bottom:.3em}
svg{display:block}svg text{font-family:system-ui,-apple-system,"Segoe UI",Roboto,Arial,sans-serif;fill:#222}
rect.diag{fill:#e3e3e3}
#tip{position:fixed;pointer-events:none;background:#222;color:#fff;padding:4px 7px;border-radius:3px;font-size:12px;white-space:pre;z-index:10}
footer{margin-top:3em;color:#666;font-size:.9em}
</style>
)";

// Records every script error and failed load in the page itself, where a test can read it.
constexpr const char* kErrorRecorder = R"(<script>
window.addEventListener('error', function (e) {
  var root = document.documentElement;
  root.setAttribute('data-errors', (root.getAttribute('data-errors') || '') + (e.message || 'load error') + '\n');
}, true);
</script>
)";

// The hover texts of the heat maps: one listener per map finds the square's row and column
// from its place among the squares, which lie in row order.
constexpr const char* kHoverScript = R"(<script>
(function () {
  var data = JSON.parse(document.getElementById('ostrel-data').textContent);
  var names = data.populations, n = names.length, tip = document.getElementById('tip');
  function show(e, text) {
    tip.textContent = text;
    tip.style.left = (e.clientX + 14) + 'px';
    tip.style.top = (e.clientY + 14) + 'px';
    tip.hidden = false;
  }
  var maps = document.querySelectorAll('svg.heatmap');
  Array.prototype.forEach.call(maps, function (svg) {
    var k = Number(svg.getAttribute('data-class'));
    var cells = svg.querySelector('g.cells');
    cells.addEventListener('mousemove', function (e) {
      var index = Array.prototype.indexOf.call(cells.children, e.target);
      if (index < 0) return;
      var row = Math.floor(index / n), col = index % n;
      if (row === col) { show(e, names[row]); return; }
      show(e, 'tested: ' + names[row] + '\nsource: ' + names[col] + '\npower: ' + data.power[k][index] +
           '\nshared markers: ' + data.markers[index]);
    });
    cells.addEventListener('mouseleave', function () { tip.hidden = true; });
  });
  document.documentElement.setAttribute('data-ready', '1');
})();
</script>
)";

void appendHead(std::string& page, const ResultsInput& input) {
  page += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
  // The page may load nothing: no script, style, font or image from anywhere.
  page +=
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
      "style-src 'unsafe-inline'; script-src 'unsafe-inline'\">\n";
  page += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>ostrel: ";
  appendHtmlEscaped(page, input.info.dataFile);
  page += "</title>\n";
  page += kStyle;
  page += kErrorRecorder;
  page += "</head>\n<body>\n";
}

void appendRow(std::string& page, const char* label, const std::string& escapedValue) {
  page += "<tr><th>";
  page += label;
  page += "</th><td>";
  page += escapedValue;
  page += "</td></tr>\n";
}

std::string withThousands(std::uint64_t value) {
  const std::string digits = std::to_string(value);
  std::string grouped;
  for (std::size_t n = 0; n < digits.size(); ++n) {
    if (n > 0 && (digits.size() - n) % 3 == 0) grouped += ',';
    grouped += digits[n];
  }
  return grouped;
}

void appendHeader(std::string& page, const ResultsInput& input) {
  const RunInfo& info = input.info;
  page += "<header>\n<h1>ostrel: ";
  appendHtmlEscaped(page, info.dataFile);
  page += "</h1>\n<table id=\"run\">\n";
  appendRow(page, "Data file", htmlEscaped(info.dataFile));
  appendRow(page, "Generations into the past", std::to_string(info.generations - 1));
  appendRow(page, "Replications", std::to_string(info.replications));
  appendRow(page, "Significance level of the power tests", shortestText(info.alpha));
  appendRow(page, "Random number seed", info.seed ? std::to_string(*info.seed) : std::string("the fixed seed"));
  appendRow(page, "Individuals", std::to_string(info.individuals));
  appendRow(page, "Populations", std::to_string(info.populations));
  appendRow(page, "Markers", std::to_string(info.markers));
  appendRow(page, "Genotype lines", std::to_string(info.genotypeLines));
  appendRow(page, "Random numbers drawn", withThousands(info.randomNumbers));
  page += "</table>\n<p id=\"run-time\">Started ";
  appendHtmlEscaped(page, info.startTimeUtc);
  appendf(page, ", wall time %.1f s, %d worker thread%s.</p>\n</header>\n", info.wallTimeSeconds, info.threads,
          info.threads == 1 ? "" : "s");
}

void appendNote(std::string& page, const char* note) {
  page += "<p class=\"note\">";
  appendHtmlEscaped(page, note);
  page += "</p>\n";
}

void appendLegend(std::string& page) {
  constexpr int kWidth = 260;
  page +=
      "<svg class=\"legend\" width=\"330\" height=\"46\" role=\"img\" aria-label=\"colour scale from 0 to 1\">\n"
      "<defs><linearGradient id=\"scale\">";
  for (std::size_t n = 0; n < kScale.size(); ++n) {
    appendf(page, "<stop offset=\"%g\" stop-color=\"%s\"/>",
            static_cast<double>(n) / static_cast<double>(kScale.size() - 1), hexColour(kScale[n]).c_str());
  }
  page += "</linearGradient></defs>\n";
  appendf(page, "<text x=\"0\" y=\"12\" font-size=\"12\">power</text>\n");
  appendf(page, "<rect x=\"50\" y=\"2\" width=\"%d\" height=\"14\" fill=\"url(#scale)\" stroke=\"#999\"/>\n", kWidth);
  for (int tick = 0; tick <= 4; ++tick) {
    const int x = 50 + kWidth * tick / 4;
    appendf(page, "<line x1=\"%d\" y1=\"16\" x2=\"%d\" y2=\"21\" stroke=\"#555\"/>", x, x);
    appendf(page, "<text x=\"%d\" y=\"34\" font-size=\"11\" text-anchor=\"middle\">%g</text>\n", x, tick / 4.0);
  }
  page += "</svg>\n";
}

void appendHeatMap(std::string& page, const ResultsInput& input, std::int32_t k) {
  const std::int32_t populations = input.data.nPopulations;
  // Small matrices show their values in the squares; large ones keep squares of at least 10 px.
  const bool valuesInside = populations <= 12;
  const int cellSize = valuesInside ? 44 : std::clamp(800 / std::max(populations, 1), 10, 30);
  const int fontSize = std::min(12, cellSize);
  const int labels = labelSpace(input, fontSize);
  const int left = labels + 18;
  const int top = labels + 18;
  const int side = cellSize * populations;
  page += "<figure>\n<figcaption>";
  page += classTitle(k);
  page += "</figcaption>\n";
  // Room for the axis titles, however few the populations.
  const int width = std::max(left + side + 10, left + 190);
  const int height = std::max(top + side + 10, top + 170);
  appendf(page,
          "<svg class=\"heatmap\" data-class=\"%d\" width=\"%d\" height=\"%d\" role=\"img\" "
          "aria-label=\"power of the pair tests, %s\">\n",
          k, width, height, classTitle(k).c_str());
  appendf(page, "<text x=\"%d\" y=\"12\" font-size=\"12\">source population (column) &#8594;</text>\n", left);
  appendf(page,
          "<text transform=\"translate(12,%d) rotate(90)\" font-size=\"12\">tested population (row) &#8594;</text>\n",
          top);
  page += "<g class=\"cells\">\n";
  for (std::int32_t p = 0; p < populations; ++p) {
    for (std::int32_t q = 0; q < populations; ++q) {
      const int x = left + q * cellSize;
      const int y = top + p * cellSize;
      if (q == p) {
        appendf(page, "<rect class=\"diag\" x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\"/>", x, y, cellSize, cellSize);
      } else {
        appendf(page, "<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" fill=\"%s\"/>", x, y, cellSize, cellSize,
                hexColour(scaleColour(powerAt(input.power, p, q, k))).c_str());
      }
    }
    page += '\n';
  }
  page += "</g>\n";
  if (valuesInside) {
    page += "<g class=\"values\" font-size=\"11\" text-anchor=\"middle\" pointer-events=\"none\">\n";
    for (std::int32_t p = 0; p < populations; ++p) {
      for (std::int32_t q = 0; q < populations; ++q) {
        if (q == p) continue;
        const double value = powerAt(input.power, p, q, k);
        appendf(page, "<text x=\"%d\" y=\"%d\" style=\"fill:%s\">%.4f</text>", left + q * cellSize + cellSize / 2,
                top + p * cellSize + cellSize / 2 + 4, value < 0.6 ? "#fff" : "#111", value);
      }
    }
    page += "\n</g>\n";
  }
  appendf(page, "<g class=\"rows\" font-size=\"%d\" text-anchor=\"end\">\n", fontSize);
  for (std::int32_t p = 0; p < populations; ++p) {
    appendf(page, "<text x=\"%d\" y=\"%d\">", left - 4, top + p * cellSize + cellSize / 2 + fontSize * 7 / 20);
    appendLabel(page, populationName(input, p));
    page += "</text>\n";
  }
  page += "</g>\n";
  appendf(page, "<g class=\"columns\" font-size=\"%d\">\n", fontSize);
  for (std::int32_t q = 0; q < populations; ++q) {
    appendf(page, "<text transform=\"translate(%d,%d) rotate(-90)\">",
            left + q * cellSize + cellSize / 2 + fontSize * 7 / 20, top - 4);
    appendLabel(page, populationName(input, q));
    page += "</text>\n";
  }
  page += "</g>\n</svg>\n</figure>\n";
}

void appendPowerSection(std::string& page, const ResultsInput& input) {
  page += "<section id=\"power\">\n<h2>Power of the pair tests</h2>\n";
  appendNote(page, kPowerMapNote);
  if (classesOf(input) > 0 && input.data.nPopulations > 0) appendLegend(page);
  page += "<div class=\"maps\">\n";
  for (std::int32_t k = 0; k < classesOf(input); ++k) appendHeatMap(page, input, k);
  page += "</div>\n</section>\n";
}

std::string significant(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3g", value);
  return text;
}

std::string fixed4(double value) {
  char text[48];
  std::snprintf(text, sizeof text, "%.4f", value);
  return text;
}

void appendFlaggedSection(std::string& page, const ResultsInput& input, const DerivedResults& derived) {
  std::vector<const IndividualSummary*> flagged;
  for (const IndividualSummary& summary : derived.summaries) {
    if (summary.bestRow && !starsOf(input.rows[*summary.bestRow].row).empty()) flagged.push_back(&summary);
  }
  // By p-value, then q-value; equal ones keep the report's order.
  std::stable_sort(flagged.begin(), flagged.end(), [&](const IndividualSummary* a, const IndividualSummary* b) {
    const RowFigures& x = derived.figures[*a->bestRow];
    const RowFigures& y = derived.figures[*b->bestRow];
    if (x.pValue != y.pValue) return x.pValue < y.pValue;
    return x.qValue < y.qValue;
  });
  page += "<section id=\"flagged\">\n<h2>Flagged individuals</h2>\n";
  appendNote(page, kFlaggedNote);
  appendf(page, "<p>%zu of %zu individuals and generation classes are flagged.</p>\n", flagged.size(),
          derived.summaries.size());
  page +=
      "<table class=\"list\" id=\"flagged-table\">\n<thead><tr><th>Individual</th><th>Sample</th>"
      "<th class=\"n\">Generation</th><th>Best source</th><th class=\"n\">Observed ratio</th>"
      "<th class=\"n\">p-value</th><th class=\"n\">q-value</th><th class=\"n\">Power</th><th>Stars</th>"
      "</tr></thead>\n<tbody>\n";
  for (const IndividualSummary* summary : flagged) {
    const IndividualResult& best = input.rows[*summary->bestRow];
    const RowFigures& figures = derived.figures[*summary->bestRow];
    page += "<tr><td>";
    appendHtmlEscaped(page, individualName(input, summary->individual));
    page += "</td><td>";
    appendHtmlEscaped(page, populationName(input, summary->sample));
    // The numbers' columns are aligned by the style sheet: a class on every cell would weigh
    // a third of the table for a large data set.
    appendf(page, "</td><td>%d</td><td>", summary->generationClass);
    appendHtmlEscaped(page, populationName(input, best.test.source));
    page += "</td><td>";
    page += fixed4(best.row.observedRatio);
    page += "</td><td>";
    page += significant(figures.pValue);
    page += "</td><td>";
    page += significant(figures.qValue);
    page += "</td><td>";
    page += fixed4(best.row.power);
    page += "</td><td>";
    page += starsOf(best.row);
    page += "</td></tr>\n";
  }
  page += "</tbody>\n</table>\n</section>\n";
}

void appendLowestPPlot(std::string& page, const ResultsInput& input, const DerivedResults& derived, std::int32_t k) {
  const std::int32_t populations = input.data.nPopulations;
  const int columnWidth = std::clamp(800 / std::max(populations, 1), 12, 80);
  const int fontSize = std::min(12, columnWidth);
  const int labels = labelSpace(input, fontSize);
  const int left = 64;
  const int top = 14;
  const int height = 240;
  const int plotWidth = columnWidth * populations;
  const int width = left + plotWidth + 40;
  const double smallest = 1.0 / static_cast<double>(input.info.replications + 1);
  const double depth = -std::log10(smallest);
  const auto yOf = [&](double p) { return top + -std::log10(p) / depth * height; };

  page += "<figure>\n<figcaption>";
  page += classTitle(k);
  page += "</figcaption>\n";
  appendf(page,
          "<svg class=\"pplot\" data-class=\"%d\" width=\"%d\" height=\"%d\" role=\"img\" "
          "aria-label=\"lowest p-value of each individual, %s\">\n",
          k, width, top + height + labels + 12, classTitle(k).c_str());
  for (std::int32_t g = 0; g < populations; g += 2) {
    appendf(page, "<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" fill=\"#f3f4f6\"/>", left + g * columnWidth, top,
            columnWidth, height);
  }
  page += "\n<g class=\"grid\" font-size=\"11\" text-anchor=\"end\">\n";
  for (int decade = 0; decade <= static_cast<int>(depth); ++decade) {
    const double y = yOf(std::pow(10.0, -decade));
    appendf(page, "<line x1=\"%d\" y1=\"%.1f\" x2=\"%d\" y2=\"%.1f\" stroke=\"#ccc\"/>", left, y, left + plotWidth, y);
    appendf(page, "<text x=\"%d\" y=\"%.1f\">%g</text>\n", left - 4, y + 4, std::pow(10.0, -decade));
  }
  page += "</g>\n";
  appendf(page,
          "<text transform=\"translate(12,%d) rotate(-90)\" font-size=\"12\" text-anchor=\"middle\">"
          "lowest p-value</text>\n",
          top + height / 2);
  const struct {
    double level;
    const char* colour;
    const char* label;
  } lines[] = {{0.05, "#d97a00", "5 %"}, {0.01, "#c0182a", "1 %"}};
  for (const auto& line : lines) {
    const double y = yOf(line.level);
    appendf(page,
            "<line class=\"level\" x1=\"%d\" y1=\"%.1f\" x2=\"%d\" y2=\"%.1f\" stroke=\"%s\" stroke-dasharray=\"5 3\"/>"
            "<text x=\"%d\" y=\"%.1f\" font-size=\"11\" style=\"fill:%s\">%s</text>\n",
            left, y, left + plotWidth, y, line.colour, left + plotWidth + 4, y + 4, line.colour, line.label);
  }

  // The points of one population spread evenly across its column, in member order.
  page += "<g class=\"points\" fill=\"#3f6ea8\" fill-opacity=\"0.75\">\n";
  std::vector<const IndividualSummary*> ofPopulation;
  for (std::int32_t g = 0; g < populations; ++g) {
    ofPopulation.clear();
    for (const IndividualSummary& summary : derived.summaries) {
      if (summary.generationClass == k && summary.sample == g && summary.lowestPRow) ofPopulation.push_back(&summary);
    }
    for (std::size_t n = 0; n < ofPopulation.size(); ++n) {
      const IndividualSummary& summary = *ofPopulation[n];
      const std::size_t at = *summary.lowestPRow;
      const double p = derived.figures[at].pValue;
      const double spread = (static_cast<double>(n) + 0.5) / static_cast<double>(ofPopulation.size()) - 0.5;
      const double x = left + (g + 0.5 + 0.8 * spread) * columnWidth;
      appendf(page, "<circle cx=\"%.1f\" cy=\"%.1f\" r=\"2.6\"%s><title>", x, yOf(p),
              p < 0.01   ? " fill=\"#c0182a\""
              : p < 0.05 ? " fill=\"#d97a00\""
                         : "");
      appendHtmlEscaped(page, individualName(input, summary.individual));
      page += " (";
      appendHtmlEscaped(page, populationName(input, g));
      page += "): p = " + significant(p) + " against ";
      appendHtmlEscaped(page, populationName(input, input.rows[at].test.source));
      page += "</title></circle>\n";
    }
  }
  page += "</g>\n";
  appendf(page, "<g class=\"columns\" font-size=\"%d\" text-anchor=\"end\">\n", fontSize);
  for (std::int32_t g = 0; g < populations; ++g) {
    appendf(page, "<text transform=\"translate(%d,%d) rotate(-90)\">",
            left + g * columnWidth + columnWidth / 2 + fontSize * 7 / 20, top + height + 6);
    appendLabel(page, populationName(input, g));
    page += "</text>\n";
  }
  page += "</g>\n</svg>\n</figure>\n";
}

void appendLowestPSection(std::string& page, const ResultsInput& input, const DerivedResults& derived) {
  page += "<section id=\"lowest-p\">\n<h2>Each individual's lowest p-value</h2>\n";
  appendNote(page, kLowestPNote);
  if (input.data.nPopulations >= 2) {
    page += "<div class=\"maps\">\n";
    for (std::int32_t k = 0; k < classesOf(input); ++k) appendLowestPPlot(page, input, derived, k);
    page += "</div>\n";
  }
  page += "</section>\n";
}

// The data of the hover texts: whole names, the power of every cell (null on the diagonal)
// per class, and the shared markers of every cell.
void appendHoverData(std::string& page, const ResultsInput& input) {
  const std::int32_t populations = input.data.nPopulations;
  nlohmann::json data;
  data["populations"] = nlohmann::json::array();
  for (std::int32_t p = 0; p < populations; ++p) data["populations"].push_back(std::string(populationName(input, p)));
  nlohmann::json markers = nlohmann::json::array();
  for (std::int32_t p = 0; p < populations; ++p) {
    for (std::int32_t q = 0; q < populations; ++q) {
      markers.push_back(q == p ? 0 : sharedMarkers(input.data, input.counts, std::min(p, q), std::max(p, q)));
    }
  }
  data["markers"] = std::move(markers);
  data["power"] = nlohmann::json::array();
  for (std::int32_t k = 0; k < classesOf(input); ++k) {
    nlohmann::json values = nlohmann::json::array();
    for (std::int32_t p = 0; p < populations; ++p) {
      for (std::int32_t q = 0; q < populations; ++q) {
        values.push_back(q == p ? nlohmann::json(nullptr) : nlohmann::json(powerAt(input.power, p, q, k)));
      }
    }
    data["power"].push_back(std::move(values));
  }
  const std::string text = data.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  page += "<script type=\"application/json\" id=\"ostrel-data\">";
  // No "<" at all inside the block, so no name can close it; JSON reads \u003c as "<".
  for (const char c : text) {
    if (c == '<') {
      page += "\\u003c";
    } else {
      page += c;
    }
  }
  page += "</script>\n";
}

}  // namespace

std::string htmlPageText(const ResultsInput& input, const DerivedResults& derived) {
  std::string page;
  appendHead(page, input);
  appendHeader(page, input);
  appendPowerSection(page, input);
  appendFlaggedSection(page, input, derived);
  appendLowestPSection(page, input, derived);
  page += "<footer>Written by ostrel ";
  appendHtmlEscaped(page, input.info.programVersion);
  page += ".</footer>\n<div id=\"tip\" hidden></div>\n";
  appendHoverData(page, input);
  page += kHoverScript;
  page += "</body>\n</html>\n";
  return page;
}

}  // namespace ostrel
