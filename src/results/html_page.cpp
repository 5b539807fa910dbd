#include "results/html_page.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <nlohmann/json.hpp>
#include <string_view>

#include "analysis/test_outcomes.h"
#include "results/calibration_section.h"
#include "results/display_names.h"
#include "results/page_assets.h"
#include "results/population_section.h"
#include "util/formatted_text.h"
#include "util/html_text.h"
#include "util/number_text.h"

namespace ostrel {
namespace {

// The populations in the order the heat maps and plots show them.
std::vector<std::int32_t> shownOrder(const ResultsInput& input) {
  if (input.info.populationOrder.size() == static_cast<std::size_t>(input.data.nPopulations)) {
    return input.info.populationOrder;
  }
  std::vector<std::int32_t> order(static_cast<std::size_t>(std::max(input.data.nPopulations, 0)));
  for (std::size_t p = 0; p < order.size(); ++p) order[p] = static_cast<std::int32_t>(p);
  return order;
}

// The result goes into captions and, inside quotes, into an aria-label without escaping, so it
// must stay free of quotes, ampersands and angle brackets.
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

std::array<int, 3> scaleColour(double at01) {
  const double at = std::clamp(std::isnan(at01) ? 0.0 : at01, 0.0, 1.0) * static_cast<double>(kScale.size() - 1);
  // Stopping at the last interval keeps low + 1 inside the table: for an input of 1, at is 8, low
  // becomes 7 and share 1, which gives the last colour exactly.
  const auto low = std::min(static_cast<std::size_t>(at), kScale.size() - 2);
  const double share = at - static_cast<double>(low);
  std::array<int, 3> colour{};
  for (std::size_t c = 0; c < 3; ++c) {
    // The channels are signed ints, so the difference may be negative where a channel falls from
    // one point to the next.
    const double mixed =
        static_cast<double>(kScale[low][c]) + share * static_cast<double>(kScale[low + 1][c] - kScale[low][c]);
    colour[c] = static_cast<int>(std::lround(mixed));
  }
  return colour;
}

// Two digits per channel with a leading zero, so (68, 1, 84) becomes #440154. Each channel must
// lie in 0..255, which rounding between two table colours guarantees.
std::string hexColour(const std::array<int, 3>& colour) {
  std::string text;
  appendFormatted(text, "#%02x%02x%02x", colour[0], colour[1], colour[2]);
  return text;
}

// The shown name of the data: "-" is standard input.
std::string dataName(const RunInfo& info) { return info.dataFile == "-" ? "standard input" : info.dataFile; }

// Axis labels: whole names up to this length, longer ones cut with an ellipsis (the whole
// name is in the label's <title>, shown on hover).
constexpr std::size_t kLabelCharacters = 14;

// Counts the bytes that are not UTF-8 continuation bytes (binary 10xxxxxx), which gives the number
// of code points. A letter stored in two bytes counts once, but a separate combining mark counts
// as a character of its own.
std::size_t utf8Length(std::string_view text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// The label's text: the name, or its first characters and an ellipsis, never cutting a UTF-8 sequence.
std::string shortLabel(std::string_view name) {
  // A name of exactly 14 characters stays whole. One of 15 keeps its first 13 and gets the
  // ellipsis, so a cut label is again 14 characters long and fits the room labelSpace reserves.
  if (utf8Length(name) <= kLabelCharacters) return std::string(name);
  std::size_t kept = 0;
  std::size_t end = 0;
  while (end < name.size()) {
    // Only the first byte of a character is counted and tested. The loop therefore stops just
    // before the 14th character begins, after all continuation bytes of the 13th have been taken
    // in.
    if ((static_cast<unsigned char>(name[end]) & 0xC0) != 0x80) {
      if (kept == kLabelCharacters - 1) break;
      ++kept;
    }
    ++end;
  }
  return std::string(name.substr(0, end)) + "\xE2\x80\xA6";
}

// To be called inside an open SVG text element: the title becomes its child, which browsers show
// as a tooltip. Both the short and the whole name are escaped, and the cut comes before the
// escaping so that no entity is split.
void appendLabel(std::string& page, std::string_view name) {
  appendHtmlEscaped(page, shortLabel(name));
  page += "<title>";
  appendHtmlEscaped(page, name);
  page += "</title>";
}

// A generous guess of the width the labels of all populations need at this font size; the
// page's script widens the picture when the browser's font draws them wider still.
int labelSpace(const ResultsInput& input, int fontSize) {
  // Starts at 1 so that there is some room even without populations or with empty names. Names
  // longer than the label limit count as 14, since shortLabel cuts them to that. At font size 12 a
  // longest name of 14 characters reserves 117 + 8 = 125 pixels.
  std::size_t longest = 1;
  for (std::int32_t p = 0; p < input.data.nPopulations; ++p) {
    longest = std::max(longest, std::min(utf8Length(populationName(input, p)), kLabelCharacters));
  }
  return static_cast<int>(static_cast<double>(longest) * fontSize * 0.7) + 8;
}

// A vertical axis title keeps this column to itself, left of the labels.
constexpr int kTitleColumn = 24;

void appendHead(std::string& page, const ResultsInput& input, const std::string& listStyle) {
  // The order in the head matters. The character set comes before the first name is written, and
  // the content policy before the style and script, because a policy given in a meta element
  // governs only what follows it.
  page += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
  // The page may load nothing: no script, style, font or image from anywhere.
  page +=
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
      "style-src 'unsafe-inline'; script-src 'unsafe-inline'\">\n";
  page += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>ostrel: ";
  appendHtmlEscaped(page, dataName(input.info));
  page += "</title>\n<style>\n";
  page += kPageStyle;
  // These rules address the flagged table's columns by position, so they must be made from the
  // same set of columns that appendFlaggedSection later writes.
  page += listStyle;
  page += "</style>\n<script>\n";
  // Placed in the head so that it runs before the body and the main script at the end of the page
  // are parsed.
  page += kPageErrorRecorder;
  page += "</script>\n</head>\n<body>\n";
}

// Writes one heading and value pair of the run table. The value must arrive escaped, and the id
// and label are written as they are, so only fixed or already harmless text may go there. A null
// id leaves the attribute out.
void appendRow(std::string& page, const char* id, const char* label, const std::string& escapedValue) {
  page += "<tr";
  if (id != nullptr) appendFormatted(page, " id=\"%s\"", id);
  page += "><th>";
  page += label;
  page += "</th><td>";
  page += escapedValue;
  page += "</td></tr>\n";
}

std::string withThousands(std::uint64_t value) {
  const std::string digits = std::to_string(value);
  std::string grouped;
  for (std::size_t n = 0; n < digits.size(); ++n) {
    // A comma goes before a digit when the number of digits still to come, itself included, is a
    // multiple of three, but not before the first. For 1234567 this happens with 6 and 3 digits
    // left, giving 1,234,567.
    if (n > 0 && (digits.size() - n) % 3 == 0) grouped += ',';
    grouped += digits[n];
  }
  return grouped;
}

// What the header counts of the flagged list and of the small populations.
struct PageCounts {
  std::size_t summaries = 0;
  std::size_t flagged = 0;
  std::size_t candidates = 0;  // flagged immigrant or hybrid candidates; the others are atypical of their sample
  std::size_t flaggedWithFewTyped = 0;
  // Tests are rows of derived.figures, a finer unit than summaries: a summary points to one of
  // them as its strongest.
  std::size_t tests = 0;
  std::size_t testsWithFewTyped = 0;
  // Indices from 0 in ascending order, ready for populationName.
  std::vector<std::int32_t> smallPopulations;
  bool analytic = false;  // the list and the plots show the analytic figures
};

PageCounts countsOf(const ResultsInput& input, const DerivedResults& derived) {
  PageCounts counts;
  counts.summaries = derived.summaries.size();
  counts.analytic = derived.analytic.has_value();
  for (const IndividualSummary& summary : derived.summaries) {
    if (!summary.flagged) continue;
    ++counts.flagged;
    if (summary.direction == Direction::kCloserToSource) ++counts.candidates;
    if (derived.figures[*summary.strongestRow].fewTyped) ++counts.flaggedWithFewTyped;
  }
  counts.tests = derived.figures.size();
  for (const RowFigures& figures : derived.figures) counts.testsWithFewTyped += figures.fewTyped ? 1 : 0;
  for (std::int32_t p = 0; p < input.data.nPopulations; ++p) {
    if (derived.smallPopulations[static_cast<std::size_t>(p)]) counts.smallPopulations.push_back(p);
  }
  return counts;
}

void appendHeader(std::string& page, const ResultsInput& input, const DerivedResults& derived,
                  const PageCounts& counts) {
  const RunInfo& info = input.info;
  page += "<header>\n<h1>ostrel: ";
  appendHtmlEscaped(page, dataName(info));
  page += "</h1>\n<table id=\"run\">\n";
  appendRow(page, nullptr, "Data file", htmlEscaped(dataName(info)));
  if (!info.comment.empty()) appendRow(page, "comment", "Comment", htmlEscaped(info.comment));
  appendRow(page, nullptr, "Generations into the past", std::to_string(info.answers.generationClasses - 1));
  // Without a simulation there are no replications, seed or random numbers to tell of.
  if (info.simulated) {
    appendRow(page, nullptr, "Replications", std::to_string(info.answers.replications));
  } else {
    appendRow(page, "method", "Method",
              "analytic (--method analytic): every tail found from the genotype probabilities, exactly or by the "
              "saddlepoint approximation; no simulation");
  }
  appendRow(page, nullptr, "Significance level of the power tests", shortestText(info.answers.level));
  if (info.simulated) {
    appendRow(page, nullptr, "Random number seed",
              info.answers.seedGiven ? std::to_string(info.answers.seed) : std::string("the fixed seed"));
  }
  appendRow(page, nullptr, "Individuals", std::to_string(info.individuals));
  appendRow(page, nullptr, "Populations", std::to_string(info.populations));
  appendRow(page, nullptr, "Markers", std::to_string(info.markers));
  appendRow(page, nullptr, "Genotype lines", std::to_string(info.genotypeLines));
  if (info.simulated) appendRow(page, nullptr, "Random numbers drawn", withThousands(info.randomNumbers));
  if (!info.simulated) {
    appendRow(page, "figures", "Figures", "analytic only: no Monte-Carlo figure");
  } else if (counts.analytic) {
    appendRow(page, "figures", "Figures",
              "Monte-Carlo, with the analytic p-values, q-values and powers beside them; the list and the plots "
              "use the analytic ones");
  }
  std::string flagged;
  appendFormatted(flagged,
                  "%zu of %zu individuals and generation classes (q_individual below %s): %zu immigrant or hybrid "
                  "candidate%s, %zu atypical of their sample",
                  counts.flagged, counts.summaries, shortestText(info.fdr).c_str(), counts.candidates,
                  counts.candidates == 1 ? "" : "s", counts.flagged - counts.candidates);
  appendRow(page, "flagged-count", "Flagged", flagged);
  if (!derived.calibration.empty()) appendRow(page, "model-check", "Model check", calibrationSummary(input, derived));
  std::string small;
  appendFormatted(small, "%zu of %d populations", counts.smallPopulations.size(), input.data.nPopulations);
  for (std::size_t n = 0; n < counts.smallPopulations.size(); ++n) {
    small += n == 0 ? " (" : ", ";
    appendHtmlEscaped(small, populationName(input, counts.smallPopulations[n]));
    if (n + 1 == counts.smallPopulations.size()) small += ")";
  }
  appendFormatted(small, "; %zu of %zu tests involve one, %zu of the %zu flagged", counts.testsWithFewTyped,
                  counts.tests, counts.flaggedWithFewTyped, counts.flagged);
  std::string label =
      "Small populations (fewer than " + std::to_string(kFewTypedMembers) + " typed members at most of their markers)";
  appendRow(page, "small-populations", label.c_str(), small);
  page += "</table>\n<p id=\"run-time\">Started ";
  appendHtmlEscaped(page, info.startTimeUtc);
  appendFormatted(page, ", wall time %.1f s, %d worker thread%s.</p>\n</header>\n", info.wallTimeSeconds, info.threads,
                  info.threads == 1 ? "" : "s");
}

// The note is escaped here, so it has to be plain text: markup or entities in it would show up
// literally.
void appendNote(std::string& page, const char* note, const char* id = nullptr) {
  page += "<p class=\"note\"";
  if (id != nullptr) appendFormatted(page, " id=\"%s\"", id);
  page += ">";
  appendHtmlEscaped(page, note);
  page += "</p>\n";
}

// The colour scale of the powers: 1 - power (the share of immigrants missed) on a log scale from
// 1 (power 0, left) to `floor` (right), so that 0.9, 0.99 and 0.999 lie equally far apart.
struct PowerScale {
  double floor = 0.01;  // the smallest share of immigrants missed the scale tells apart
};

// A simulation tells shares down to 1 / R; analytic powers are exact, so their scale reaches
// the decade of the largest power shown (its share missed, from 1e-2 to 1e-6).
PowerScale powerScaleOf(const ResultsInput& input) {
  if (input.info.simulated) {
    return PowerScale{std::min(1.0 / static_cast<double>(std::max(input.info.answers.replications, 2)), 0.5)};
  }
  double leastMissed = 1.0;
  for (const double power : input.power.values) {
    if (!std::isnan(power)) leastMissed = std::min(leastMissed, 1.0 - power);
  }
  const double decades = std::clamp(std::ceil(-std::log10(std::max(leastMissed, 1e-300)) - 1e-9), 2.0, 6.0);
  return PowerScale{std::pow(10.0, -decades)};
}

double powerShade(double power, PowerScale scale) {
  if (std::isnan(power)) return 0.0;
  const double missed = std::max(1.0 - power, scale.floor);
  return std::clamp(std::log10(missed) / std::log10(scale.floor), 0.0, 1.0);
}

std::string powerColour(double power, PowerScale scale) { return hexColour(scaleColour(powerShade(power, scale))); }

void appendLegend(std::string& page, PowerScale scale) {
  constexpr int kLeft = 50;
  // Room for a label of up to eight characters at every decade's tick.
  const int decades = static_cast<int>(std::lround(-std::log10(scale.floor)));
  const int width = std::max(320, 80 * decades);
  appendFormatted(page,
                  "<svg class=\"legend\" width=\"%d\" height=\"40\" role=\"img\" "
                  "aria-label=\"colour scale of the power, by 1 - power on a log scale\">\n"
                  "<defs><linearGradient id=\"scale\">",
                  kLeft + width + 60);
  for (std::size_t n = 0; n < kScale.size(); ++n) {
    appendFormatted(page, "<stop offset=\"%g\" stop-color=\"%s\"/>",
                    static_cast<double>(n) / static_cast<double>(kScale.size() - 1), hexColour(kScale[n]).c_str());
  }
  page += "</linearGradient></defs>\n";
  page += "<text x=\"0\" y=\"12\" font-size=\"12\">power</text>\n";
  appendFormatted(page, "<rect x=\"%d\" y=\"2\" width=\"%d\" height=\"14\" fill=\"url(#scale)\" stroke=\"#999\"/>\n",
                  kLeft, width);
  // A tick at every power 1 - 10^-d the scale tells from 1, and the scale's end.
  const double floor = scale.floor;
  std::vector<std::pair<double, std::string>> ticks;
  for (int d = 0; std::pow(10.0, -d) > floor * 1.0000001; ++d) {
    std::string label;
    appendFormatted(label, "%.*f", d, 1.0 - std::pow(10.0, -d));
    ticks.emplace_back(powerShade(1.0 - std::pow(10.0, -d), scale), d == 0 ? "0" : label);
  }
  std::string end = "\xE2\x89\xA5 ";  // "≥ "
  appendFormatted(end, "%g", 1.0 - floor);
  ticks.emplace_back(1.0, end);
  for (const auto& [at, label] : ticks) {
    const int x = kLeft + static_cast<int>(std::lround(at * width));
    appendFormatted(page,
                    "<line x1=\"%d\" y1=\"16\" x2=\"%d\" y2=\"21\" stroke=\"#555\"/>"
                    "<text x=\"%d\" y=\"34\" font-size=\"11\" text-anchor=\"middle\">%s</text>\n",
                    x, x, x, label.c_str());
  }
  page += "</svg>\n";
}

// The opening of a picture with a vertical axis title: the title in a column of its own, the
// rest in a group the page's script moves right when the labels come too close.
void openPicture(std::string& page, const char* svgClass, std::int32_t k, int width, int height, const char* what,
                 int titleMiddle, const char* yTitle, int titleRotation) {
  // Leaves both the svg element and the body group open. The caller draws inside the group and
  // must close the two itself, as the last lines of both pictures do. The texts passed in go out
  // unescaped, which lets the axis title carry an arrow entity.
  appendFormatted(page,
                  "<svg class=\"%s\" data-class=\"%d\" data-y-title width=\"%d\" height=\"%d\" role=\"img\" "
                  "aria-label=\"%s, %s\">\n",
                  svgClass, k, width, height, what, classTitle(k).c_str());
  // Rotated by 90 degrees the glyphs stand right of the baseline, by -90 left of it.
  appendFormatted(page,
                  "<text class=\"y-title\" transform=\"translate(%d,%d) rotate(%d)\" font-size=\"12\" "
                  "text-anchor=\"middle\">%s</text>\n<g class=\"body\">\n",
                  titleRotation > 0 ? 6 : kTitleColumn - 6, titleMiddle, titleRotation, yTitle);
}

void appendHeatMap(std::string& page, const ResultsInput& input, std::int32_t k, PowerScale scale) {
  const std::int32_t populations = input.data.nPopulations;
  const std::vector<std::int32_t> order = shownOrder(input);
  // Small matrices show their values in the squares; large ones keep squares of at least 10 px.
  const bool valuesInside = populations <= 12;
  const int cellSize = valuesInside ? 44 : std::clamp(800 / std::max(populations, 1), 10, 30);
  const int fontSize = std::min(12, cellSize);
  const int labels = labelSpace(input, fontSize);
  const int left = kTitleColumn + labels + 4;
  const int top = labels + 22;
  const int side = cellSize * populations;
  page += "<figure>\n<figcaption>";
  page += classTitle(k);
  page += "</figcaption>\n";
  // Room for the axis titles, however few the populations.
  const int width = std::max(left + side + 10, left + 190);
  const int height = std::max(top + side + 10, top + 100);
  openPicture(page, "heatmap", k, width, height, "power of the pair tests", top + side / 2,
              "tested population (row) &#8594;", 90);
  appendFormatted(page, "<text x=\"%d\" y=\"12\" font-size=\"12\">source population (column) &#8594;</text>\n", left);
  page += "<g class=\"cells\">\n";
  for (std::int32_t row = 0; row < populations; ++row) {
    for (std::int32_t column = 0; column < populations; ++column) {
      const std::int32_t p = order[static_cast<std::size_t>(row)];
      const std::int32_t q = order[static_cast<std::size_t>(column)];
      const int x = left + column * cellSize;
      const int y = top + row * cellSize;
      if (q == p) {
        appendFormatted(page, "<rect class=\"diag\" x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\"/>", x, y, cellSize,
                        cellSize);
      } else {
        appendFormatted(page, "<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" fill=\"%s\"/>", x, y, cellSize,
                        cellSize, powerColour(powerAt(input.power, p, q, k), scale).c_str());
      }
    }
    page += '\n';
  }
  page += "</g>\n";
  if (valuesInside) {
    page += "<g class=\"values\" font-size=\"11\" text-anchor=\"middle\" pointer-events=\"none\">\n";
    for (std::int32_t row = 0; row < populations; ++row) {
      for (std::int32_t column = 0; column < populations; ++column) {
        if (column == row) continue;
        const double value =
            powerAt(input.power, order[static_cast<std::size_t>(row)], order[static_cast<std::size_t>(column)], k);
        appendFormatted(page, "<text x=\"%d\" y=\"%d\" style=\"fill:%s\">%.4f</text>",
                        left + column * cellSize + cellSize / 2, top + row * cellSize + cellSize / 2 + 4,
                        powerShade(value, scale) < 0.6 ? "#fff" : "#111", value);
      }
    }
    page += "\n</g>\n";
  }
  appendFormatted(page, "<g class=\"rows y-labels\" font-size=\"%d\" text-anchor=\"end\">\n", fontSize);
  for (std::int32_t row = 0; row < populations; ++row) {
    appendFormatted(page, "<text x=\"%d\" y=\"%d\">", left - 4,
                    top + row * cellSize + cellSize / 2 + fontSize * 7 / 20);
    appendLabel(page, populationName(input, order[static_cast<std::size_t>(row)]));
    page += "</text>\n";
  }
  page += "</g>\n";
  appendFormatted(page, "<g class=\"columns\" font-size=\"%d\">\n", fontSize);
  for (std::int32_t column = 0; column < populations; ++column) {
    appendFormatted(page, "<text transform=\"translate(%d,%d) rotate(-90)\">",
                    left + column * cellSize + cellSize / 2 + fontSize * 7 / 20, top - 4);
    appendLabel(page, populationName(input, order[static_cast<std::size_t>(column)]));
    page += "</text>\n";
  }
  page += "</g>\n</g>\n</svg>\n</figure>\n";
}

void appendPowerSection(std::string& page, const ResultsInput& input) {
  page += "<section id=\"power\">\n<h2>Power of the pair tests</h2>\n";
  appendNote(page, kPowerMapNote);
  const PowerScale scale = powerScaleOf(input);
  if (classesToTest(input.info.answers) > 0 && input.data.nPopulations > 0) appendLegend(page, scale);
  page += "<div class=\"maps\">\n";
  for (std::int32_t k = 0; k < classesToTest(input.info.answers); ++k) appendHeatMap(page, input, k, scale);
  page += "</div>\n</section>\n";
}

std::string significant(double value) {
  std::string text;
  appendFormatted(text, "%.3g", value);
  return text;
}

// Three significant digits, without an exponent from 1000 up.
std::string readable(double value) {
  std::string text;
  appendFormatted(text, value >= 1000.0 ? "%.0f" : "%.3g", value);
  return text;
}

std::string fixed4(double value) {
  std::string text;
  appendFormatted(text, "%.4f", value);
  return text;
}

const char* directionText(Direction direction) {
  return direction == Direction::kCloserToSource ? "closer to source than to sample" : "atypical of sample only";
}

// One column of the flagged list: its heading, whether it holds numbers, and its cell.
// A further p-value per row is one more entry here.
struct ListColumn {
  // Written to the page unescaped. It also serves as the key by which listColumns finds the place
  // of the analytic columns.
  const char* heading;
  const char* cellStyle;  // CSS for the column's cells, or none
  // Appends the cell's content straight into the page, so a cell that shows a name has to escape
  // it itself. The three arguments must describe the same test: the summary, its strongest row in
  // input.rows and the figures of that row.
  std::function<void(std::string&, const IndividualSummary&, const IndividualResult&, const RowFigures&)> cell;
};

constexpr const char* kNumbers = "text-align:right;font-variant-numeric:tabular-nums";

// The p- and q-value the list and the plots show for a row: the analytic ones when present.
struct PageFigures {
  double pValue;
  double qValue;
};

// The one place that chooses between analytic and Monte-Carlo figures for the sorting and the
// plots, so that the order of the list and the height of the points rest on the same numbers. The
// row number is valid in both tables.
PageFigures pageFigures(const DerivedResults& derived, std::size_t row) {
  if (derived.analytic) return {derived.analytic->rows[row].pValue, derived.analytic->rows[row].qValue};
  return {derived.figures[row].pValue, derived.figures[row].qValue};
}

// The individual's own p- and q-value, those of its call.
PageFigures callFigures(const DerivedResults& derived, const IndividualSummary& summary) {
  if (derived.analytic) return {summary.pIndividualAnalytic, summary.qIndividualAnalytic};
  return {summary.pIndividual, summary.qIndividual};
}

// The two lists of flagged individuals: immigrant or hybrid candidates name their source; those
// atypical of their sample have none that fits them better, so neither source nor direction.
enum class FlaggedList { kCandidates, kAtypical };

std::vector<ListColumn> listColumns(const ResultsInput& input, const DerivedResults& derived, FlaggedList list) {
  using Summary = IndividualSummary;
  using Result = IndividualResult;
  using Figures = RowFigures;
  std::vector<ListColumn> columns = {
      {"Individual", nullptr,
       [&](std::string& out, const Summary& s, const Result&, const Figures&) {
         appendHtmlEscaped(out, individualName(input, s.individual));
       }},
      {"Sample", nullptr,
       [&](std::string& out, const Summary& s, const Result&, const Figures&) {
         appendHtmlEscaped(out, populationName(input, s.sample));
       }},
      {"Generation", kNumbers,
       [](std::string& out, const Summary& s, const Result&, const Figures&) {
         out += std::to_string(s.generationClass);
       }},
      {"p_individual", kNumbers,
       [&derived](std::string& out, const Summary& s, const Result&, const Figures&) {
         out += significant(callFigures(derived, s).pValue);
       }},
      {"q_individual", kNumbers,
       [&derived](std::string& out, const Summary& s, const Result&, const Figures&) {
         out += significant(callFigures(derived, s).qValue);
       }},
      {"Source", nullptr,
       [&](std::string& out, const Summary&, const Result& r, const Figures&) {
         appendHtmlEscaped(out, populationName(input, r.test.source));
       }},
      {"Observed ratio", kNumbers,
       [](std::string& out, const Summary&, const Result& r, const Figures&) { out += fixed4(r.row.observedRatio); }},
      {"Direction", nullptr,
       [](std::string& out, const Summary&, const Result& r, const Figures&) {
         out += directionText(directionOf(r.row));
       }},
      {"p-value", kNumbers,
       [](std::string& out, const Summary&, const Result&, const Figures& f) { out += significant(f.pValue); }},
      {"q-value", kNumbers,
       [](std::string& out, const Summary&, const Result&, const Figures& f) { out += significant(f.qValue); }},
      {"Power", kNumbers,
       [](std::string& out, const Summary&, const Result& r, const Figures&) { out += fixed4(r.row.power); }},
      {"Report's stars (per test)", nullptr,
       [](std::string& out, const Summary&, const Result& r, const Figures&) { out += starsOf(r.row); }},
      {"Small population", "color:#8a4b00",
       [&](std::string& out, const Summary&, const Result& r, const Figures& f) {
         if (!f.fewTyped) return;
         out += "few typed in ";
         bool first = true;
         for (const std::int32_t p : {r.test.sample, r.test.source}) {
           if (!derived.smallPopulations[static_cast<std::size_t>(p)]) continue;
           if (!first) out += " and ";
           appendHtmlEscaped(out, populationName(input, p));
           first = false;
         }
       }},
  };
  if (derived.analytic) {
    // The analytic figures lead; the Monte-Carlo ones follow, NA without a simulation.
    const auto at = [&derived, &input](const Result& r) -> const AnalyticRowFigures& {
      return derived.analytic->rows[static_cast<std::size_t>(&r - input.rows.data())];
    };
    const bool simulated = input.info.simulated;
    const auto monteCarlo = [simulated](std::string& out, const std::string& text) { out += simulated ? text : "NA"; };
    const std::vector<ListColumn> analytic = {
        {"p-value", kNumbers,
         [at](std::string& out, const Summary&, const Result& r, const Figures&) { out += significant(at(r).pValue); }},
        {"q-value", kNumbers,
         [at](std::string& out, const Summary&, const Result& r, const Figures&) { out += significant(at(r).qValue); }},
        {"Power", kNumbers,
         [at](std::string& out, const Summary&, const Result& r, const Figures&) { out += fixed4(at(r).power); }},
        {"Method", nullptr,
         [at](std::string& out, const Summary&, const Result& r, const Figures&) {
           out += tailMethodName(at(r).method);
         }},
        {"Monte-Carlo p", kNumbers,
         [monteCarlo](std::string& out, const Summary&, const Result&, const Figures& f) {
           monteCarlo(out, significant(f.pValue));
         }},
        {"Monte-Carlo q", kNumbers,
         [monteCarlo](std::string& out, const Summary&, const Result&, const Figures& f) {
           monteCarlo(out, significant(f.qValue));
         }},
        {"Monte-Carlo power", kNumbers,
         [monteCarlo](std::string& out, const Summary&, const Result& r, const Figures&) {
           monteCarlo(out, fixed4(r.row.power));
         }},
        {"Report's stars (per test)", nullptr,
         [monteCarlo](std::string& out, const Summary&, const Result& r, const Figures&) {
           monteCarlo(out, std::string(starsOf(r.row)));
         }},
    };
    const auto first = std::find_if(columns.begin(), columns.end(),
                                    [](const ListColumn& c) { return std::string_view(c.heading) == "p-value"; });
    const auto erased = columns.erase(first, first + 4);  // p-value, q-value, Power, Stars
    columns.insert(erased, analytic.begin(), analytic.end());
  }
  if (list == FlaggedList::kAtypical) {
    std::erase_if(columns, [](const ListColumn& c) {
      return std::string_view(c.heading) == "Source" || std::string_view(c.heading) == "Direction";
    });
  }
  return columns;
}

const char* listTableId(FlaggedList list) {
  return list == FlaggedList::kCandidates ? "flagged-table" : "atypical-table";
}

// A long list shows its first rows; a box above it shows all (no script needed).
constexpr std::size_t kRowsShown = 200;

// The style of the lists' columns, by their place, and the rows a long list hides.
std::string listStyle(const ResultsInput& input, const DerivedResults& derived) {
  std::string style;
  appendFormatted(style, ".show-all:not(:checked)~.list-scroll tbody tr:nth-child(n+%zu){display:none}\n",
                  kRowsShown + 1);
  for (const FlaggedList list : {FlaggedList::kCandidates, FlaggedList::kAtypical}) {
    const std::vector<ListColumn> columns = listColumns(input, derived, list);
    const char* id = listTableId(list);
    for (std::size_t n = 0; n < columns.size(); ++n) {
      if (columns[n].cellStyle == nullptr) continue;
      appendFormatted(style, "#%s td:nth-child(%zu),#%s th:nth-child(%zu){%s}\n", id, n + 1, id, n + 1,
                      columns[n].cellStyle);
      // A number is never broken over two lines ("9.22e-" and "124"); headings may be.
      if (columns[n].cellStyle == kNumbers) {
        appendFormatted(style, "#%s td:nth-child(%zu){white-space:nowrap}\n", id, n + 1);
      }
    }
  }
  return style;
}

void appendFlaggedTable(std::string& page, const ResultsInput& input, const DerivedResults& derived,
                        const std::vector<const IndividualSummary*>& flagged, FlaggedList list) {
  const std::vector<ListColumn> columns = listColumns(input, derived, list);
  const Direction wanted =
      list == FlaggedList::kCandidates ? Direction::kCloserToSource : Direction::kAtypicalOfSampleOnly;
  const auto rows = static_cast<std::size_t>(std::count_if(
      flagged.begin(), flagged.end(), [&](const IndividualSummary* summary) { return summary->direction == wanted; }));
  page += "<div class=\"list-box\">\n";
  if (rows > kRowsShown) {
    appendFormatted(page,
                    "<input type=\"checkbox\" class=\"show-all\" id=\"all-%s\"><label for=\"all-%s\"> show all "
                    "%s rows (the first %zu are shown)</label>\n",
                    listTableId(list), listTableId(list), withThousands(rows).c_str(), kRowsShown);
  }
  appendFormatted(page, "<div class=\"list-scroll\">\n<table class=\"list\" id=\"%s\">\n<thead><tr>",
                  listTableId(list));
  for (const ListColumn& column : columns) {
    page += "<th>";
    page += column.heading;
    page += "</th>";
  }
  page += "</tr></thead>\n<tbody>\n";
  for (const IndividualSummary* summary : flagged) {
    if (summary->direction != wanted) continue;
    const std::size_t at = *summary->strongestRow;
    const IndividualResult& result = input.rows[at];
    const RowFigures& figures = derived.figures[at];
    // Bare cells: the style sheet places each column, a class per cell would weigh a fifth of a
    // long list.
    appendFormatted(page, "<tr data-row=\"%zu\">", at);
    for (const ListColumn& column : columns) {
      page += "<td>";
      column.cell(page, *summary, result, figures);
      page += "</td>";
    }
    page += "</tr>\n";
  }
  page += "</tbody>\n</table>\n</div>\n</div>\n";
}

void appendFlaggedSection(std::string& page, const ResultsInput& input, const DerivedResults& derived,
                          const PageCounts& counts) {
  std::vector<const IndividualSummary*> flagged;
  for (const IndividualSummary& summary : derived.summaries) {
    if (summary.flagged) flagged.push_back(&summary);
  }
  // By q_individual, then the strongest test's p-value (the analytic ones when present); equal ones
  // keep the report's order.
  std::stable_sort(flagged.begin(), flagged.end(), [&](const IndividualSummary* a, const IndividualSummary* b) {
    const PageFigures x = callFigures(derived, *a);
    const PageFigures y = callFigures(derived, *b);
    if (x.qValue != y.qValue) return x.qValue < y.qValue;
    return pageFigures(derived, *a->strongestRow).pValue < pageFigures(derived, *b->strongestRow).pValue;
  });
  page += "<section id=\"flagged\">\n<h2>Flagged individuals</h2>\n";
  appendFormatted(page,
                  "<p id=\"call-rule\">An individual is flagged in a generation class when its q_individual is "
                  "below %s, the false-discovery rate of this run (--fdr); the header, both lists, the plots and "
                  "individual_summary.tsv's call column use this one rule.</p>\n",
                  shortestText(input.info.fdr).c_str());
  appendNote(page, kFlaggedNote);
  // The floor of the Monte-Carlo p-values concerns a simulation only.
  if (input.info.simulated) appendNote(page, kPValueFloorNote, "p-floor");
  if (derived.analytic) appendNote(page, kAnalyticNote, "analytic-note");
  if (input.info.simulated) {
    const std::int32_t classes = classesToTest(input.info.answers);
    const std::size_t perClass = classes > 0 ? counts.tests / static_cast<std::size_t>(classes) : 0;
    const double replicationsPlusOne = static_cast<double>(input.info.answers.replications) + 1.0;
    appendFormatted(page,
                    "<p id=\"p-floor-here\">In this run: %zu tests per generation class, smallest p-value 1 / %d = "
                    "%.3g, tests / (replications + 1) = %s.</p>\n",
                    perClass, input.info.answers.replications + 1, 1.0 / replicationsPlusOne,
                    readable(static_cast<double>(perClass) / replicationsPlusOne).c_str());
  }
  appendFormatted(page,
                  "<p id=\"flagged-sentence\">%zu of %zu individuals and generation classes are flagged: %zu "
                  "immigrant or hybrid candidates and %zu atypical of their sample; %zu of them involve a small "
                  "population.</p>\n",
                  flagged.size(), derived.summaries.size(), counts.candidates, counts.flagged - counts.candidates,
                  counts.flaggedWithFewTyped);
  page += "<h3 id=\"candidates\">Immigrant or hybrid candidates</h3>\n";
  appendNote(page, kCandidatesNote);
  appendFlaggedTable(page, input, derived, flagged, FlaggedList::kCandidates);
  page += "<h3 id=\"atypical\">Atypical of their sample</h3>\n";
  appendNote(page, kAtypicalNote);
  appendFlaggedTable(page, input, derived, flagged, FlaggedList::kAtypical);
  page += "</section>\n";
}

constexpr double kSmallestPlotted = 1e-300;
constexpr double kPointRadius = 2.6;
constexpr double kPointRoom = 2 * kPointRadius;  // pixels between the lowest point's centre and the axis's end

void appendStrongestTestPlot(std::string& page, const ResultsInput& input, const DerivedResults& derived,
                             std::int32_t k) {
  const std::int32_t populations = input.data.nPopulations;
  const int columnWidth = std::clamp(800 / std::max(populations, 1), 12, 80);
  const int fontSize = std::min(12, columnWidth);
  const int labels = labelSpace(input, fontSize);
  const int left = kTitleColumn + 48;
  const int top = 14;
  const int height = 240;
  const int plotWidth = columnWidth * populations;
  const int width = left + plotWidth + 40;
  // The analytic p-values reach below 1 / (replications + 1): the axis follows the smallest
  // (kept above 1e-300, where a point would leave the picture's arithmetic).
  double smallest = 1.0 / static_cast<double>(input.info.answers.replications + 1);
  for (const IndividualSummary& summary : derived.summaries) {
    if (summary.generationClass != k || !summary.strongestRow) continue;
    smallest = std::min(smallest, std::max(pageFigures(derived, *summary.strongestRow).pValue, kSmallestPlotted));
  }
  // The axis ends on a labelled decade below the smallest point, with room for the point's disc:
  // nothing is drawn on or beyond the bottom edge. At most about a dozen labelled decades.
  const double needed = std::max(-std::log10(smallest), 1.0);
  const int decadeStep = std::max(1, static_cast<int>(std::ceil(needed / 12.0)));
  const double withRoom = needed * height / (height - kPointRoom);
  const double depth = decadeStep * std::ceil(withRoom / decadeStep - 1e-9);
  const auto yOf = [&](double p) { return top + -std::log10(p) / depth * height; };
  // By the decade, as its power of ten may lie below the smallest double.
  const auto yOfDecade = [&](int decade) { return top + decade / depth * height; };
  const auto decadeLabel = [](int decade) {
    std::string label;
    if (decade <= 300) {
      appendFormatted(label, "%g", std::pow(10.0, -decade));
    } else {
      appendFormatted(label, "1e-%d", decade);
    }
    return label;
  };

  page += "<figure>\n<figcaption>";
  page += classTitle(k);
  page += "</figcaption>\n";
  openPicture(page, "pplot", k, width, top + height + labels + 12, "p-value of each individual's strongest test",
              top + height / 2, "p-value of the strongest test", -90);
  for (std::int32_t g = 0; g < populations; g += 2) {
    appendFormatted(page, "<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" fill=\"#f3f4f6\"/>",
                    left + g * columnWidth, top, columnWidth, height);
  }
  page += "\n<g class=\"grid\">\n";
  for (int decade = 0; decade <= static_cast<int>(std::lround(depth)); decade += decadeStep) {
    const double y = yOfDecade(decade);
    appendFormatted(page, "<line x1=\"%d\" y1=\"%.1f\" x2=\"%d\" y2=\"%.1f\" stroke=\"#ccc\"/>\n", left, y,
                    left + plotWidth, y);
  }
  page += "</g>\n<g class=\"y-labels\" font-size=\"11\" text-anchor=\"end\">\n";
  for (int decade = 0; decade <= static_cast<int>(std::lround(depth)); decade += decadeStep) {
    appendFormatted(page, "<text x=\"%d\" y=\"%.1f\">%s</text>\n", left - 4, yOfDecade(decade) + 4,
                    decadeLabel(decade).c_str());
  }
  page += "</g>\n";
  const struct {
    double level;
    const char* colour;
    const char* label;
  } lines[] = {{0.05, "#7a7a7a", "5 %"}, {0.01, "#7a7a7a", "1 %"}};
  for (const auto& line : lines) {
    const double y = yOf(line.level);
    appendFormatted(
        page,
        "<line class=\"level\" x1=\"%d\" y1=\"%.1f\" x2=\"%d\" y2=\"%.1f\" stroke=\"%s\" "
        "stroke-dasharray=\"5 3\"/><text x=\"%d\" y=\"%.1f\" font-size=\"11\" style=\"fill:%s\">%s</text>\n",
        left, y, left + plotWidth, y, line.colour, left + plotWidth + 4, y + 4, line.colour, line.label);
  }

  // The points of one population spread evenly across its column, in member order; the
  // flagged ones, the rows of the list, in the colour of their stars.
  page += "<g class=\"points\" fill=\"#3f6ea8\" fill-opacity=\"0.75\">\n";
  std::vector<const IndividualSummary*> ofPopulation;
  const std::vector<std::int32_t> order = shownOrder(input);
  for (std::int32_t column = 0; column < populations; ++column) {
    const std::int32_t g = order[static_cast<std::size_t>(column)];
    ofPopulation.clear();
    for (const IndividualSummary& summary : derived.summaries) {
      if (summary.generationClass == k && summary.sample == g && summary.strongestRow) {
        ofPopulation.push_back(&summary);
      }
    }
    for (std::size_t n = 0; n < ofPopulation.size(); ++n) {
      const IndividualSummary& summary = *ofPopulation[n];
      const std::size_t at = *summary.strongestRow;
      const IndividualResult& result = input.rows[at];
      const double p = std::max(pageFigures(derived, at).pValue, kSmallestPlotted);
      const double spread = (static_cast<double>(n) + 0.5) / static_cast<double>(ofPopulation.size()) - 0.5;
      const double x = left + (column + 0.5 + 0.8 * spread) * columnWidth;
      appendFormatted(page, "<circle cx=\"%.1f\" cy=\"%.1f\" r=\"%g\"", x, yOf(p), kPointRadius);
      if (summary.flagged) {
        const bool candidate = summary.direction == Direction::kCloserToSource;
        appendFormatted(page, " class=\"flagged\" data-row=\"%zu\" fill=\"%s\"", at, candidate ? "#c0182a" : "#d97a00");
      }
      page += "><title>";
      appendHtmlEscaped(page, individualName(input, summary.individual));
      page += " (";
      appendHtmlEscaped(page, populationName(input, g));
      page += "): p = " + significant(p) + " against ";
      appendHtmlEscaped(page, populationName(input, result.test.source));
      page += "</title></circle>\n";
    }
  }
  page += "</g>\n";
  appendFormatted(page, "<g class=\"columns\" font-size=\"%d\" text-anchor=\"end\">\n", fontSize);
  for (std::int32_t column = 0; column < populations; ++column) {
    appendFormatted(page, "<text transform=\"translate(%d,%d) rotate(-90)\">",
                    left + column * columnWidth + columnWidth / 2 + fontSize * 7 / 20, top + height + 6);
    appendLabel(page, populationName(input, order[static_cast<std::size_t>(column)]));
    page += "</text>\n";
  }
  page += "</g>\n</g>\n</svg>\n</figure>\n";
}

void appendStrongestTestSection(std::string& page, const ResultsInput& input, const DerivedResults& derived) {
  page += "<section id=\"lowest-p\">\n<h2>Each individual's strongest test</h2>\n";
  appendNote(page, kLowestPNote);
  if (input.data.nPopulations >= 2) {
    page += "<div class=\"maps\">\n";
    for (std::int32_t k = 0; k < classesToTest(input.info.answers); ++k)
      appendStrongestTestPlot(page, input, derived, k);
    page += "</div>\n";
  }
  page += "</section>\n";
}

// The data of the hover texts: whole names, the power of every cell (null on the diagonal)
// per class, and the shared markers of every cell.
void appendHoverData(std::string& page, const ResultsInput& input) {
  // In the order the maps show: the script finds a square's row and column from its place.
  const std::vector<std::int32_t> order = shownOrder(input);
  nlohmann::json data;
  data["populations"] = nlohmann::json::array();
  for (const std::int32_t p : order) data["populations"].push_back(std::string(populationName(input, p)));
  nlohmann::json markers = nlohmann::json::array();
  for (const std::int32_t p : order) {
    for (const std::int32_t q : order) {
      markers.push_back(q == p ? 0 : sharedMarkers(input.data, input.counts, std::min(p, q), std::max(p, q)));
    }
  }
  data["markers"] = std::move(markers);
  data["power"] = nlohmann::json::array();
  for (std::int32_t k = 0; k < classesToTest(input.info.answers); ++k) {
    nlohmann::json values = nlohmann::json::array();
    for (const std::int32_t p : order) {
      for (const std::int32_t q : order) {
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

// The contents bar: a link to every section of `page`, in order, by its heading; put at the top
// of the body, after the run's header, it stays in view as the page scrolls.
std::string contentsBar(const std::string& page) {
  std::string bar = "<nav id=\"contents\" aria-label=\"contents\"><a href=\"#run\">Run</a>";
  const std::string open = "<section id=\"";
  for (std::size_t at = page.find(open); at != std::string::npos; at = page.find(open, at + 1)) {
    const std::size_t idStart = at + open.size();
    const std::size_t idEnd = page.find('"', idStart);
    const std::size_t heading = page.find("<h2>", idEnd);
    const std::size_t headingEnd = page.find("</h2>", heading);
    if (idEnd == std::string::npos || heading == std::string::npos || headingEnd == std::string::npos) break;
    // Headings and ids are the page's own text, escaped already.
    bar += " <a href=\"#" + page.substr(idStart, idEnd - idStart) + "\">" +
           page.substr(heading + 4, headingEnd - heading - 4) + "</a>";
  }
  return bar + "</nav>\n";
}

}  // namespace

std::string htmlPageText(const ResultsInput& input, const DerivedResults& derived) {
  // Without a simulation the power maps show the analytic powers.
  PowerMatrix analyticPower;
  if (!input.info.simulated && derived.analytic) {
    analyticPower = input.power;
    for (std::size_t cell = 0; cell < analyticPower.values.size(); ++cell) {
      analyticPower.values[cell] = derived.analytic->cells[cell].power;
      analyticPower.critical[cell] = derived.analytic->cells[cell].critical;
    }
  }
  const ResultsInput shown{input.data, input.counts, analyticPower.values.empty() ? input.power : analyticPower,
                           input.rows, input.info};
  const PageCounts counts = countsOf(input, derived);
  std::string page;
  appendHead(page, input, listStyle(input, derived));
  appendHeader(page, input, derived, counts);
  appendPowerSection(page, shown);
  appendFlaggedSection(page, input, derived, counts);
  appendStrongestTestSection(page, input, derived);
  appendPopulationsSection(page, input, derived.populations);
  appendCalibrationSection(page, input, derived);
  page += "<footer>Written by ostrel ";
  appendHtmlEscaped(page, input.info.programVersion);
  page += ".</footer>\n<div id=\"tip\" hidden></div>\n";
  appendHoverData(page, shown);
  page += "<script>\n";
  page += kPageScript;
  page += "</script>\n</body>\n</html>\n";
  const std::size_t headerEnd = page.find("</header>\n");
  if (headerEnd != std::string::npos) page.insert(headerEnd + 10, contentsBar(page));
  return page;
}

}  // namespace ostrel
