// The pairwise power analysis: the markers-per-pair table, the pair tests in
// the order first population, second population, class, with 3 x R x
// markersUsed draws each, and the power tables.
#include "analysis/pairwise_power.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>

#include "analysis/analysis_fixture.h"
#include "run/report_writer.h"

namespace ostrel {
namespace {

using analysis_test::Captured;
using analysis_test::drewExactly;
using analysis_test::Fixture;
using analysis_test::loadFixture;

// Three populations in order of first appearance Zetaland9, Al, Mumbai12 (not
// alphabetical). Shared markers: (Zetaland9, Al) L1 and L2; (Zetaland9,
// Mumbai12) L3; (Al, Mumbai12) none.
const char* const kThreePopulations =
    "% three populations\n"
    "z1 Zetaland9 L1 10 12\n"
    "z1 Zetaland9 L2 5 5\n"
    "z1 Zetaland9 L3 7 8\n"
    "z2 Zetaland9 L1 12 12\n"
    "z2 Zetaland9 L2 5 6\n"
    "a1 Al L1 10 10\n"
    "a1 Al L2 6 6\n"
    "a2 Al L1 12 14\n"
    "m1 Mumbai12 L3 8 8\n"
    "m2 Mumbai12 L3 7 8\n";

const char* const kThreePopulationsMarkersTable =
    "\n Number of markers per pair of populations \n"
    "\n First population \tSecond population\t    Markers\t"
    "\n     Zetaland                   Al                     2"
    "\n     Zetaland             Mumbai12                     1"
    "\n           Al             Mumbai12                     0";

// Two populations sharing three markers, one of them with three alleles.
const char* const kTwoPopulations =
    "p1 East L1 1 2\n"
    "p1 East L2 3 4\n"
    "p1 East L3 7 7\n"
    "p2 East L1 1 1\n"
    "p2 East L2 3 3\n"
    "p2 East L3 7 8\n"
    "p3 East L1 2 2\n"
    "p3 East L3 9 7\n"
    "q1 West L1 2 5\n"
    "q1 West L2 4 6\n"
    "q1 West L3 8 9\n"
    "q2 West L1 5 5\n"
    "q2 West L2 6 6\n"
    "q2 West L3 9 9\n";

bool isMultipleOfOneOver(double value, std::int32_t replications) {
  const double scaled = value * replications;
  return value >= 0.0 && value <= 1.0 && std::round(scaled) / replications == value;
}

TEST(PairwisePower, MarkersTableAndProgressFollowThePairOrder) {
  Fixture f = loadFixture(kThreePopulations);
  Captured out;
  UniformRandom rng;
  pairwisePowerAnalysis(f.answers, f.tuning, out.writer(f.data), f.data, f.counts, f.power, rng);
  EXPECT_EQ(out.report(), kThreePopulationsMarkersTable);
  EXPECT_EQ(out.console(),
            "\n ... populations   Zeta and     Al, generation 0 ... \n"
            "\n ... populations   Zeta and   Mumb, generation 0 ... \n"
            "\n ... populations     Al and   Zeta, generation 0 ... \n"
            "\n ... populations     Al and   Mumb, generation 0 ... \n"
            "\n ... populations   Mumb and   Zeta, generation 0 ... \n"
            "\n ... populations   Mumb and     Al, generation 0 ... \n");
  // 3 x 100 x markersUsed per ordered pair: 2 + 1 + 2 + 0 + 1 + 0 markers.
  EXPECT_TRUE(drewExactly(rng, UniformRandom{}, 3 * 100 * 6));
  // The pair without a shared marker: every sum 0.0, critical value 0.0, power 1.
  EXPECT_EQ(powerAt(f.power, 1, 2, 0), 1.0);
  EXPECT_EQ(powerAt(f.power, 2, 1, 0), 1.0);
  for (const auto& [i, j] : {std::pair{0, 1}, std::pair{0, 2}, std::pair{1, 0}, std::pair{2, 0}}) {
    EXPECT_TRUE(isMultipleOfOneOver(powerAt(f.power, i, j, 0), 100))
        << i << "," << j << ": " << powerAt(f.power, i, j, 0);
  }
}

TEST(PairwisePower, EveryClassOfAPairRunsBeforeTheNextPair) {
  Fixture f = loadFixture(kThreePopulations, 3);
  Captured out;
  UniformRandom rng;
  pairwisePowerAnalysis(f.answers, f.tuning, out.writer(f.data), f.data, f.counts, f.power, rng);
  EXPECT_EQ(out.report(), kThreePopulationsMarkersTable);
  EXPECT_EQ(out.console(),
            "\n ... populations   Zeta and     Al, generation 0 ... \n"
            "\n ... populations   Zeta and     Al, generation 1 ... \n"
            "\n ... populations   Zeta and     Al, generation 2 ... \n"
            "\n ... populations   Zeta and   Mumb, generation 0 ... \n"
            "\n ... populations   Zeta and   Mumb, generation 1 ... \n"
            "\n ... populations   Zeta and   Mumb, generation 2 ... \n"
            "\n ... populations     Al and   Zeta, generation 0 ... \n"
            "\n ... populations     Al and   Zeta, generation 1 ... \n"
            "\n ... populations     Al and   Zeta, generation 2 ... \n"
            "\n ... populations     Al and   Mumb, generation 0 ... \n"
            "\n ... populations     Al and   Mumb, generation 1 ... \n"
            "\n ... populations     Al and   Mumb, generation 2 ... \n"
            "\n ... populations   Mumb and   Zeta, generation 0 ... \n"
            "\n ... populations   Mumb and   Zeta, generation 1 ... \n"
            "\n ... populations   Mumb and   Zeta, generation 2 ... \n"
            "\n ... populations   Mumb and     Al, generation 0 ... \n"
            "\n ... populations   Mumb and     Al, generation 1 ... \n"
            "\n ... populations   Mumb and     Al, generation 2 ... \n");
  // Class 0 makes its third draw too: 3 x R x markers in every class.
  EXPECT_TRUE(drewExactly(rng, UniformRandom{}, 3 * 3 * 100 * 6));
  for (std::int32_t k = 0; k < 3; ++k) {
    EXPECT_EQ(powerAt(f.power, 1, 2, k), 1.0) << "class " << k;
    EXPECT_EQ(powerAt(f.power, 2, 1, k), 1.0) << "class " << k;
    for (const auto& [i, j] : {std::pair{0, 1}, std::pair{0, 2}, std::pair{1, 0}, std::pair{2, 0}}) {
      EXPECT_TRUE(isMultipleOfOneOver(powerAt(f.power, i, j, k), 100)) << i << "," << j << " class " << k;
    }
  }
}

// The pure replicates of class k draw from the same two populations as those
// of class 0, with the same numbers of the stream. So the generation-0 value
// of a G = 3 run, which comes from the last class, equals the value of a G = 1
// run started where the G = 3 run began that class.
TEST(PairwisePower, GenerationZeroPowerComesFromTheLastClass) {
  constexpr long kDrawsPerTest = 3 * 100 * 3;  // three shared markers
  Fixture three = loadFixture(kTwoPopulations, 3);
  Captured out;
  UniformRandom rng;
  pairwisePowerAnalysis(three.answers, three.tuning, out.writer(three.data), three.data, three.counts, three.power,
                        rng);
  EXPECT_TRUE(drewExactly(rng, UniformRandom{}, 6 * kDrawsPerTest));

  const auto generationZeroFrom = [&](long skippedDraws, std::int32_t i, std::int32_t j) {
    Fixture one = loadFixture(kTwoPopulations, 1);
    Captured unused;
    UniformRandom start = analysis_test::advancedBy(UniformRandom{}, skippedDraws);
    pairwisePowerAnalysis(one.answers, one.tuning, unused.writer(one.data), one.data, one.counts, one.power, start);
    return powerAt(one.power, i, j, 0);
  };
  // Pair (East, West): class 2 begins after its classes 0 and 1.
  EXPECT_EQ(powerAt(three.power, 0, 1, 0), generationZeroFrom(2 * kDrawsPerTest, 0, 1));
  // Pair (West, East): class 2 begins after all of (East, West) and two classes of its own;
  // in the G = 1 run, (East, West) takes one test's draws before it.
  EXPECT_EQ(powerAt(three.power, 1, 0, 0), generationZeroFrom(4 * kDrawsPerTest, 1, 0));
  // The first class gives another value here, so the comparison above has teeth.
  EXPECT_NE(powerAt(three.power, 0, 1, 0), generationZeroFrom(0, 0, 1));
}

TEST(PairwisePower, OnePopulationHasNoTestsAndASingleDashPerTable) {
  Fixture f = loadFixture("x1 Solo L1 1 2\nx2 Solo L1 2 2\n", 2);
  Captured out;
  UniformRandom rng;
  pairwisePowerAnalysis(f.answers, f.tuning, out.writer(f.data), f.data, f.counts, f.power, rng);
  writePowerTables(f.answers, out.channels(), f.data, f.power);
  EXPECT_EQ(out.report(),
            "\n Number of markers per pair of populations \n"
            "\n First population \tSecond population\t    Markers\t"
            "\n Power of likelihood ratio tests for each pair of populations, significance level = 0.0500"
            "\n\n Generation 0, (no mixture):\n"
            "\n  Solo      -    "
            "\n\n Mixture generation 1:\n"
            "\n  Solo      -    ");
  EXPECT_EQ(out.console(), "");
  EXPECT_TRUE(drewExactly(rng, UniformRandom{}, 0));
}

class PairwisePowerNoClass : public ::testing::TestWithParam<std::int32_t> {};

TEST_P(PairwisePowerNoClass, ListsEveryPairButTestsNothing) {
  Fixture f = loadFixture(kThreePopulations, GetParam());
  Captured out;
  UniformRandom rng;
  pairwisePowerAnalysis(f.answers, f.tuning, out.writer(f.data), f.data, f.counts, f.power, rng);
  EXPECT_EQ(out.report(), kThreePopulationsMarkersTable);
  EXPECT_EQ(out.console(), "");
  EXPECT_TRUE(drewExactly(rng, UniformRandom{}, 0));
  Captured tables;
  writePowerTables(f.answers, tables.channels(), f.data, f.power);
  EXPECT_EQ(tables.report(),
            "\n Power of likelihood ratio tests for each pair of populations, significance level = 0.0500");
}

INSTANTIATE_TEST_SUITE_P(GenerationsBelowOne, PairwisePowerNoClass, ::testing::Values(0, -1));

// The tables print the matrix as given: rows and columns in population order,
// every cell nine characters wide, names cut to four characters.
TEST(PairwisePower, PowerTablesLayout) {
  Fixture f = loadFixture(kThreePopulations, 3);
  f.answers.level = 0.01;
  f.answers.levelDivisor = 100;
  const double values[3][3][3] = {
      {{9.0, 9.0, 9.0}, {0.25, 0.11, 0.21}, {1.0, 0.12, 0.22}},
      {{0.0, 0.13, 0.23}, {9.0, 9.0, 9.0}, {0.123456, 0.14, 0.24}},
      {{0.5, 0.15, 0.25}, {0.99, 0.16, 0.26}, {9.0, 9.0, 9.0}},
  };
  for (std::int32_t i = 0; i < 3; ++i) {
    for (std::int32_t j = 0; j < 3; ++j) {
      for (std::int32_t k = 0; k < 3; ++k) powerAt(f.power, i, j, k) = values[i][j][k];
    }
  }
  Captured out;
  writePowerTables(f.answers, out.channels(), f.data, f.power);
  EXPECT_EQ(out.report(),
            "\n Power of likelihood ratio tests for each pair of populations, significance level = 0.0100"
            "\n\n Generation 0, (no mixture):\n"
            "\n  Zeta      -     0.2500   1.0000  "
            "\n    Al   0.0000      -     0.1235  "
            "\n  Mumb   0.5000   0.9900      -    "
            "\n\n Mixture generation 1:\n"
            "\n  Zeta      -     0.1100   0.1200  "
            "\n    Al   0.1300      -     0.1400  "
            "\n  Mumb   0.1500   0.1600      -    "
            "\n\n Mixture generation 2:\n"
            "\n  Zeta      -     0.2100   0.2200  "
            "\n    Al   0.2300      -     0.2400  "
            "\n  Mumb   0.2500   0.2600      -    ");
  EXPECT_EQ(out.console(), "");

  // G = 1: the generation-0 table alone.
  f.answers.generationClasses = 1;
  Captured single;
  writePowerTables(f.answers, single.channels(), f.data, f.power);
  EXPECT_EQ(single.report(),
            "\n Power of likelihood ratio tests for each pair of populations, significance level = 0.0100"
            "\n\n Generation 0, (no mixture):\n"
            "\n  Zeta      -     0.2500   1.0000  "
            "\n    Al   0.0000      -     0.1235  "
            "\n  Mumb   0.5000   0.9900      -    ");
}

TEST(PairwisePower, ReportOnTheConsoleGetsTheSameTextWithoutProgress) {
  Fixture inFile = loadFixture(kThreePopulations, 2);
  Captured separate;
  UniformRandom rngFile;
  pairwisePowerAnalysis(inFile.answers, inFile.tuning, separate.writer(inFile.data), inFile.data, inFile.counts,
                        inFile.power, rngFile);
  writePowerTables(inFile.answers, separate.channels(), inFile.data, inFile.power);

  Fixture onConsole = loadFixture(kThreePopulations, 2);
  Captured shared(true);
  UniformRandom rngConsole;
  pairwisePowerAnalysis(onConsole.answers, onConsole.tuning, shared.writer(onConsole.data), onConsole.data,
                        onConsole.counts, onConsole.power, rngConsole);
  writePowerTables(onConsole.answers, shared.channels(), onConsole.data, onConsole.power);

  EXPECT_EQ(shared.console(), separate.report());
  const std::string progressLine = "\n ... populations   Zeta and     Al, generation 0 ... \n";
  EXPECT_EQ(separate.console().size(), 12 * progressLine.size());
  EXPECT_EQ(separate.console().substr(0, progressLine.size()), progressLine);
  EXPECT_EQ(onConsole.power.values, inFile.power.values);
  EXPECT_TRUE(drewExactly(rngConsole, rngFile, 0));
}

}  // namespace
}  // namespace ostrel
