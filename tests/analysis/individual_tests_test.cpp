// The individual ancestry tests: one row per individual, other population and
// generation class, with 2 x R x Markers draws at class 0 and 3 x R x Markers
// at classes >= 1, and the power cells used as working storage.
#include "analysis/individual_tests.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "analysis/analysis_fixture.h"
#include "run/report_writer.h"

namespace ostrel {
namespace {

using analysis_test::Captured;
using analysis_test::drewExactly;
using analysis_test::Fixture;
using analysis_test::loadFixture;

// north: Individual9 (L1, L2), n2 (L1), n3 (L3); south: s1 (L1, L2), s2 (L2).
// Nobody in south is typed at L3, so n3 has no usable marker against south.
// Used markers: Individual9 2, n2 1, n3 0, s1 2, s2 1 (six in all).
const char* const kTwoPopulations =
    "Individual9 north L1 1 2\n"
    "Individual9 north L2 3 3\n"
    "n2 north L1 2 2\n"
    "n3 north L3 5 6\n"
    "s1 south L1 2 1\n"
    "s1 south L2 3 4\n"
    "s2 south L2 4 4\n";

const char* const kHeading = " Individual     Sample     Source  MixGen  ObsRatio    Alpha      Power*  Markers";

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return lines;
    start = end + 1;
  }
}

// One row: the columns up to ObsRatio are fixed by the data; Alpha and Power*
// are multiples of 1/R; the stars follow from Alpha (R a multiple of 100: two
// stars when fewer than R/100 null values lie at or below the observed ratio,
// one when fewer than R/20).
void expectRow(const std::string& line, const std::string& head, std::int32_t markers, std::int32_t replications) {
  SCOPED_TRACE("row: [" + line + "]");
  ASSERT_GE(line.size(), 50u);
  EXPECT_EQ(line.substr(0, 50), head);
  // Alpha and Power* in seven places with four decimals after four blanks, the
  // markers after five, the stars after two more.
  static const std::regex kTail(R"(^    ( [01]\.\d{4})    ( [01]\.\d{4})     (\d+)((  \*\*|  \*)?)$)");
  std::smatch tail;
  const std::string rest = line.substr(50);
  ASSERT_TRUE(std::regex_match(rest, tail, kTail));
  EXPECT_EQ(tail[3].str(), std::to_string(markers));
  const double alpha = std::stod(tail[1].str());
  const double power = std::stod(tail[2].str());
  const long alphaCount = std::lround(alpha * replications);
  const long powerCount = std::lround(power * replications);
  EXPECT_NEAR(alpha * replications, static_cast<double>(alphaCount), 1e-6);
  EXPECT_NEAR(power * replications, static_cast<double>(powerCount), 1e-6);
  const std::string stars = tail[4].str();
  const std::string expectedStars = alphaCount < replications / 100  ? "  **"
                                    : alphaCount < replications / 20 ? "  *"
                                                                     : "";
  EXPECT_EQ(stars, expectedStars) << "Alpha " << alpha;
}

// Rows with ObsRatio computed by hand from the counts: north L1 (1, 3) of 2,
// L2 (2, 0) of 1, L3 (1, 1) of 1; south L1 (1, 1) of 1, L2 (1, 3) of 2. E.g.
// Individual9 at class 0: ln(0.35 / 0.375) + ln((8.75 / 12) / 0.125) = 1.6946.
struct ExpectedRow {
  const char* head;
  std::int32_t markers;
};

const ExpectedRow kRowsByClass[3][5] = {
    {{"  Individu      north      south      0     1.6946", 2},
     {"        n2      north      south      0     0.5188", 1},
     {"        n3      north      south      0     0.0000", 0},
     {"        s1      south      north      0     0.5878", 2},
     {"        s2      south      north      0     2.1282", 1}},
    {{"  Individu      north      south      1     0.7138", 2},
     {"        n2      north      south      1     0.4055", 1},
     {"        n3      north      south      1     0.0000", 0},
     {"        s1      south      north      1    -0.8807", 2},
     {"        s2      south      north      1     1.5041", 1}},
    {{"  Individu      north      south      2     0.2042", 2},
     {"        n2      north      south      2     0.1823", 1},
     {"        n3      north      south      2     0.0000", 0},
     {"        s1      south      north      2    -0.4940", 2},
     {"        s2      south      north      2     0.4925", 1}},
};

class IndividualTestsClasses : public ::testing::TestWithParam<std::int32_t> {};

TEST_P(IndividualTestsClasses, RowsBlocksProgressAndDraws) {
  const std::int32_t generations = GetParam();
  Fixture f = loadFixture(kTwoPopulations, generations);
  Captured out;
  UniformRandom rng;
  individualAncestryTests(f.answers, f.tuning, out.writer(f.data), f.data, f.counts, rng, nullptr);

  const std::vector<std::string> lines = linesOf(out.report());
  ASSERT_EQ(lines.size(), 2u + 10u * static_cast<std::size_t>(generations));
  EXPECT_EQ(lines[0], "");
  EXPECT_EQ(lines[1], kHeading);
  for (std::int32_t s = 0; s < generations; ++s) {
    for (std::size_t r = 0; r < 5; ++r) {
      const std::size_t at = 2 + 10 * static_cast<std::size_t>(s) + 2 * r;
      EXPECT_EQ(lines[at], "") << "block line before row " << r << " of class " << s;
      expectRow(lines[at + 1], kRowsByClass[s][r].head, kRowsByClass[s][r].markers, 100);
    }
    // No usable marker: nothing drawn, Alpha and Power* 1, no stars.
    EXPECT_EQ(lines[2 + 10 * static_cast<std::size_t>(s) + 5], std::string("        n3      north      south      ") +
                                                                   std::to_string(s) +
                                                                   "     0.0000     1.0000     1.0000     0");
  }

  std::string console;
  for (std::int32_t s = 0; s < generations; ++s) {
    console += "\n Generation " + std::to_string(s) + ", population 0 ... \n";
    console +=
        "\n ... individual   Individu ... \n\n ... individual         n2 ... \n\n ... individual         n3 ... \n";
    console += "\n Generation " + std::to_string(s) + ", population 1 ... \n";
    console += "\n ... individual         s1 ... \n\n ... individual         s2 ... \n";
  }
  EXPECT_EQ(out.console(), console);

  // Six used markers per class: 2 x 100 x 6 at class 0, 3 x 100 x 6 at every later class.
  EXPECT_TRUE(drewExactly(rng, UniformRandom{}, 1200 + 1800 * (generations - 1)));
}

INSTANTIATE_TEST_SUITE_P(Generations, IndividualTestsClasses, ::testing::Values(1, 2, 3));

// The rows kept for the result tables are the printed rows, in report order.
TEST(IndividualTests, KeptRowsAreThePrintedRowsInOrder) {
  Fixture f = loadFixture(kTwoPopulations, 2);
  Captured out;
  UniformRandom rng;
  IndividualResults rows;
  EXPECT_FALSE(
      individualAncestryTests(f.answers, f.tuning, out.writer(f.data), f.data, f.counts, rng, &rows).has_value());
  Captured reprinted;
  for (const IndividualResult& kept : rows) reprinted.writer(f.data).individualRow(kept.test, kept.row);
  std::string printed;
  for (const std::string& line : linesOf(out.report())) {
    if (line.size() > 50 && line != kHeading) printed += "\n" + line;
  }
  EXPECT_EQ(reprinted.report(), printed);
  ASSERT_EQ(rows.size(), 2u * 5u);  // two classes, five individuals, one other population each
  EXPECT_EQ(rows.front().test.generationClass, 0);
  EXPECT_EQ(rows.back().test.generationClass, 1);
}

TEST(IndividualTests, SinglePopulationWritesALineEndPerIndividualAndClassOnly) {
  Fixture f = loadFixture("i1 Only L1 1 2\ni2 Only L1 2 2\ni2 Only L2 3 4\n", 2);
  Captured out;
  UniformRandom rng;
  individualAncestryTests(f.answers, f.tuning, out.writer(f.data), f.data, f.counts, rng, nullptr);
  EXPECT_EQ(out.report(), std::string("\n") + kHeading + "\n\n\n\n");
  EXPECT_EQ(out.console(),
            "\n Generation 0, population 0 ... \n"
            "\n ... individual         i1 ... \n"
            "\n ... individual         i2 ... \n"
            "\n Generation 1, population 0 ... \n"
            "\n ... individual         i1 ... \n"
            "\n ... individual         i2 ... \n");
  EXPECT_TRUE(drewExactly(rng, UniformRandom{}, 0));
}

// An individual named first in one population and then in another belongs to
// the later one, which leaves the first without members: its progress line is
// still written, and nothing goes to the report for it.
TEST(IndividualTests, PopulationWithoutMembersGetsItsProgressLineOnly) {
  Fixture f = loadFixture("x1 Ghost L1 1 1\nx1 Real L1 1 2\ny1 Other L1 2 2\n", 1);
  ASSERT_EQ(f.counts.popSize[0], 0);
  Captured out;
  UniformRandom rng;
  individualAncestryTests(f.answers, f.tuning, out.writer(f.data), f.data, f.counts, rng, nullptr);
  EXPECT_EQ(out.console(),
            "\n Generation 0, population 0 ... \n"
            "\n Generation 0, population 1 ... \n"
            "\n ... individual         x1 ... \n"
            "\n Generation 0, population 2 ... \n"
            "\n ... individual         y1 ... \n");
  const std::vector<std::string> lines = linesOf(out.report());
  // x1 against Ghost (no data there) and Other; y1 against Ghost and Real.
  // L1 counts: Real (1, 1), Other (0, 2), one individual each.
  ASSERT_EQ(lines.size(), 2u + 2u * 3u);
  EXPECT_EQ(lines[3], "        x1       Real      Ghost      0     0.0000     1.0000     1.0000     0");
  expectRow(lines[4], "        x1       Real      Other      0     0.5878", 1, 100);
  EXPECT_EQ(lines[6], "        y1      Other      Ghost      0     0.0000     1.0000     1.0000     0");
  expectRow(lines[7], "        y1      Other       Real      0     0.8473", 1, 100);
  EXPECT_TRUE(drewExactly(rng, UniformRandom{}, 2 * 100 * 2));
}

TEST(IndividualTests, ReportOnTheConsoleDiffersOnlyByTheProgressLines) {
  Fixture inFile = loadFixture(kTwoPopulations, 2);
  Captured separate;
  UniformRandom rngFile;
  individualAncestryTests(inFile.answers, inFile.tuning, separate.writer(inFile.data), inFile.data, inFile.counts,
                          rngFile, nullptr);

  Fixture onConsole = loadFixture(kTwoPopulations, 2);
  Captured shared(true);
  UniformRandom rngConsole;
  individualAncestryTests(onConsole.answers, onConsole.tuning, shared.writer(onConsole.data), onConsole.data,
                          onConsole.counts, rngConsole, nullptr);

  EXPECT_EQ(shared.console(), separate.report());
  EXPECT_NE(separate.console(), "");
  EXPECT_EQ(separate.console().find(" Individual "), std::string::npos);
  EXPECT_TRUE(drewExactly(rngConsole, rngFile, 0));
}

TEST(IndividualTests, LargerReplicationCountsKeepTheDrawFormula) {
  Fixture f = loadFixture(kTwoPopulations, 2, 1000);
  Captured out;
  UniformRandom rng;
  individualAncestryTests(f.answers, f.tuning, out.writer(f.data), f.data, f.counts, rng, nullptr);
  EXPECT_TRUE(drewExactly(rng, UniformRandom{}, 2 * 1000 * 6 + 3 * 1000 * 6));
  const std::vector<std::string> lines = linesOf(out.report());
  ASSERT_EQ(lines.size(), 22u);
  for (std::int32_t s = 0; s < 2; ++s) {
    for (std::size_t r = 0; r < 5; ++r) {
      expectRow(lines[3 + 10 * static_cast<std::size_t>(s) + 2 * r], kRowsByClass[s][r].head,
                kRowsByClass[s][r].markers, 1000);
    }
  }
}

}  // namespace
}  // namespace ostrel
