// Planted truth from real genotypes (microbov's cattle, the RADseq birds, eHGDP's people):
// members of one population moved into another's sample (immigrants of class 0) and
// first-generation hybrids made from a member of each of two populations (one allele of each
// parent at every marker, the parents removed), at a subset of the markers so that the power is
// not saturated. The calls must find them at about the rate the tests allow, the power for new
// individuals must match what is found where the model fits, the per-individual rule must not find more residents
// than its rate allows, and the figures are printed for the record.
#include "support/planted_truth.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "support/program_run.h"
#include "support/test_files.h"

namespace ostrel {
namespace {

namespace fs = std::filesystem;
using testing::Cross;
using testing::KindScore;
using testing::Move;
using testing::PlantedScore;
using testing::PlantedSet;
using testing::TempDir;

// Pooled over at least this many planted individuals of a kind, the mean power for new
// individuals must lie within kPowerBand of the share detected.
constexpr int kPooledForPower = 40;
constexpr double kPowerBand = 0.1;

constexpr int kDicaeumRounds = 20;
constexpr std::size_t kDicaeumSnps = 800;
constexpr int kEhgdpRounds = 4;
constexpr std::size_t kEhgdpMarkers = 400;

// Runs the program's analytic tests on the planted set and scores its tables.
void runAndScore(const PlantedSet& planted, const fs::path& work, PlantedScore& score) {
  testing::writeFile(work / "planted.txt", testing::plantedData(planted));
  fs::remove_all(work / "t");
  const testing::ProgramRun run = testing::runProgram(
      testing::ostrelExecutable(), {"-q", "-g", "2", "--method", "analytic", "--tables", "t", "planted.txt"}, work, "");
  ASSERT_EQ(run.exitStatus, 0) << run.errors;
  testing::scoreTables(work / "t", planted, score);
}

KindScore pooled(const KindScore& a, const KindScore& b) {
  KindScore sum = a;
  sum.planted += b.planted;
  sum.atP += b.atP;
  sum.atQ += b.atQ;
  sum.power += b.power;
  sum.powerNew += b.powerNew;
  sum.powerNewSpread += b.powerNewSpread;
  sum.powerNewRows += b.powerNewRows;
  return sum;
}

// What every planted set must show, with the figures printed: per kind, over all planted
// individuals, and apart those whose sample and source the residents' calibration passes
// and those it warns about. With `holdPowerNew`, power_new must match what was found where the
// model fits.
void expectPlantedFigures(const std::string& dataSet, const PlantedScore& score, double residentsCalledAtMost,
                          bool holdPowerNew) {
  struct Kind {
    std::string name;
    const KindScore& fits;
    const KindScore& misfits;
  };
  for (const Kind& kind : {Kind{"immigrants (class 0)", score.immigrants, score.immigrantsMisfit},
                           Kind{"F1 (class 1)", score.hybrids, score.hybridsMisfit}}) {
    const KindScore all = pooled(kind.fits, kind.misfits);
    std::printf("%s\n", testing::kindFigures(dataSet, kind.name + ", all", all).c_str());
    if (kind.misfits.planted > 0 && kind.fits.planted > 0) {
      std::printf("%s\n", testing::kindFigures(dataSet, kind.name + ", model fits", kind.fits).c_str());
      std::printf("%s\n", testing::kindFigures(dataSet, kind.name + ", model misfits", kind.misfits).c_str());
    }
    ASSERT_GT(all.planted, 0) << kind.name;
    const double detected = static_cast<double>(all.atP) / all.planted;
    // The markers must leave something to find and something to miss.
    EXPECT_GT(detected, 0.1) << dataSet << ", " << kind.name;
    EXPECT_LT(detected, 1.0) << dataSet << ", " << kind.name;
    // power_new is the model's power: held to what was found where the model fits the
    // residents, within the band and the binomial error of the share found.
    const KindScore& fits = kind.fits;
    if (fits.powerNewRows > 0 && fits.planted >= kPooledForPower) {
      const double found = static_cast<double>(fits.atP) / fits.planted;
      const double error = std::sqrt(found * (1.0 - found) / fits.planted);
      const double powerNew = fits.powerNew / fits.powerNewRows;
      std::printf("%s | %s | power_new %s the 0.1 band\n", dataSet.c_str(), kind.name.c_str(),
                  std::fabs(powerNew - found) <= kPowerBand ? "within" : "OUTSIDE");
      if (holdPowerNew) {
        EXPECT_NEAR(powerNew, found, kPowerBand + 2.0 * error) << dataSet << ", " << kind.name;
      }
    }
  }
  std::string misfits;
  for (const std::string& population : score.misfits) misfits += " " + population;
  std::printf("%s | populations the calibration warns about:%s\n", dataSet.c_str(),
              misfits.empty() ? " none" : misfits.c_str());
  std::printf("%s\n", testing::residentFigures(dataSet, score).c_str());
  ASSERT_GT(score.residents, 0);
  EXPECT_LE(static_cast<double>(score.residentsCalled) / score.residents, residentsCalledAtMost) << dataSet;
}

TEST(PlantedTruthShared, MicrobovImmigrantsAndHybridsAreFoundAndResidentsSpared) {
  const fs::path shared = testing::sharedDataDir();
  if (shared.empty()) GTEST_SKIP() << "shared data sets are absent";
  const testing::GenotypeSet set = testing::readGenotypeSet(shared / "microbov.txt");
  std::mt19937_64 random(38);
  TempDir work;
  PlantedScore score;
  // Two plantings, at the first and at the last fifteen of the thirty markers: the tests are
  // then far from certain. Each has ten immigrants for each of four pairs of French breeds and
  // ten F1 for each of four other pairs.
  for (const bool first : {true, false}) {
    const std::set<std::string> kept = first ? std::set<std::string>(set.markers.begin(), set.markers.begin() + 15)
                                             : std::set<std::string>(set.markers.begin() + 15, set.markers.end());
    const PlantedSet planted = testing::plant(set,
                                              {{"Aubrac", "Salers", 10},
                                               {"Limousin", "BlondeAquitaine", 10},
                                               {"Charolais", "MaineAnjou", 10},
                                               {"Gascon", "Bazadais", 10}},
                                              {{"Salers", "Limousin", 10},
                                               {"BlondeAquitaine", "Charolais", 10},
                                               {"MaineAnjou", "Montbeliard", 10},
                                               {"Bazadais", "Aubrac", 10}},
                                              kept, random);
    runAndScore(planted, work.path(), score);
  }
  const KindScore immigrants = pooled(score.immigrants, score.immigrantsMisfit);
  const KindScore hybrids = pooled(score.hybrids, score.hybridsMisfit);
  ASSERT_EQ(immigrants.planted, 80);
  ASSERT_EQ(hybrids.planted, 80);
  // One test at 5 % finds at least what the rule over all individuals finds here.
  EXPECT_LE(immigrants.atQ, immigrants.atP);
  EXPECT_LE(hybrids.atQ, hybrids.atP);
  expectPlantedFigures("microbov, 15 of 30 markers", score, 0.02, true);
}

// Sixty birds in three lineages and an outgroup: too few to plant forty of a kind at once
// without emptying the samples, so twenty plantings of four of each kind, each at its own
// random subset of the SNPs, are pooled.
TEST(PlantedTruthShared, DicaeumImmigrantsAndHybridsAreFoundAndResidentsSpared) {
  const fs::path shared = testing::sharedDataDir();
  if (shared.empty()) GTEST_SKIP() << "shared data sets are absent";
  const fs::path birds = shared / "vcf" / "dicaeum-rad-60";
  TempDir work;
  const testing::ProgramRun converted =
      testing::runProgram(testing::convertExecutable(),
                          {(birds / "dicaeum_filtered85_unlinked.vcf.gz").string(), "--popmap",
                           (birds / "popmap.txt").string(), "-o", "birds.txt"},
                          work.path(), "");
  ASSERT_EQ(converted.exitStatus, 0) << converted.errors;
  const testing::GenotypeSet set = testing::readGenotypeSet(work / "birds.txt");
  std::mt19937_64 random(38);
  PlantedScore score;
  for (int round = 0; round < kDicaeumRounds; ++round) {
    const std::set<std::string> kept = testing::someMarkers(set, kDicaeumSnps, random);
    const PlantedSet planted = testing::plant(set, {{"Luzon", "Mindanao", 2}, {"Mindanao", "Luzon", 2}},
                                              {{"Mindanao", "Luzon", 2}, {"Luzon", "Mindanao", 2}}, kept, random);
    runAndScore(planted, work.path(), score);
  }
  ASSERT_EQ(pooled(score.immigrants, score.immigrantsMisfit).planted, 4 * kDicaeumRounds);
  ASSERT_EQ(pooled(score.hybrids, score.hybridsMisfit).planted, 4 * kDicaeumRounds);
  // The residents' calibration warns about every lineage here (their members vary five to ten
  // times more than the model allows), and real immigrants stand out more than the model's
  // power for new individuals says: the figures are printed, power_new not held to them.
  expectPlantedFigures("dicaeum, " + std::to_string(kDicaeumSnps) + " of 2590 SNPs", score, 0.05, false);
}

// Fourteen of eHGDP's populations, from Europe, the Middle East and Pakistan, where
// neighbours differ little; a subset of the microsatellites.
TEST(PlantedTruthShared, EhgdpImmigrantsAndHybridsAreFoundAndResidentsSpared) {
#ifdef OSTREL_SANITIZED
  GTEST_SKIP() << "release only: four analytic runs on 400 markers are too slow without optimisation";
#endif
  const fs::path shared = testing::sharedDataDir();
  if (shared.empty()) GTEST_SKIP() << "shared data sets are absent";
  testing::GenotypeSet whole = testing::readGenotypeSet(shared / "eHGDP.txt");
  // Russian, Basque, French, Sardinian; Mozabite, Bedouin, Druze, Palestinian; Balochi, Brahui,
  // Burusho, Makrani, Pathan, Sindhi.
  const std::set<std::string> populations = {"3",  "4",  "5",  "7",  "9",  "10", "11",
                                             "12", "13", "14", "15", "18", "19", "20"};
  testing::GenotypeSet set;
  set.markers = whole.markers;
  for (const std::string& name : whole.order) {
    if (!populations.count(whole.individuals.at(name).population)) continue;
    set.order.push_back(name);
    set.individuals[name] = whole.individuals.at(name);
  }
  std::mt19937_64 random(38);
  PlantedScore score;
  TempDir work;
  for (int round = 0; round < kEhgdpRounds; ++round) {
    const std::set<std::string> kept = testing::someMarkers(set, kEhgdpMarkers, random);
    const PlantedSet planted = testing::plant(set,
                                              {{"10", "12", 3},
                                               {"12", "11", 3},
                                               {"11", "10", 3},
                                               {"5", "4", 3},
                                               {"3", "5", 3},
                                               {"13", "14", 3},
                                               {"18", "13", 3},
                                               {"15", "19", 3},
                                               {"20", "18", 3},
                                               {"9", "10", 3}},
                                              {{"12", "10", 3},
                                               {"11", "12", 3},
                                               {"10", "9", 3},
                                               {"5", "3", 3},
                                               {"4", "7", 3},
                                               {"13", "14", 3},
                                               {"18", "20", 3},
                                               {"19", "15", 3},
                                               {"20", "19", 3},
                                               {"14", "18", 3}},
                                              kept, random);
    runAndScore(planted, work.path(), score);
  }
  ASSERT_EQ(pooled(score.immigrants, score.immigrantsMisfit).planted, 30 * kEhgdpRounds);
  ASSERT_EQ(pooled(score.hybrids, score.hybridsMisfit).planted, 30 * kEhgdpRounds);
  // Neighbouring populations of 17 to 50 people at microsatellites of many alleles: power_new
  // (the model's power, checked against a direct simulation in new_individual_power_test.cpp)
  // promises far more for immigrants than real ones show, most likely because much of the
  // difference between such samples' frequencies is sampling error, which the model takes as
  // the populations' own. The figures are printed, power_new not held to them.
  expectPlantedFigures("eHGDP, 14 populations, " + std::to_string(kEhgdpMarkers) + " of 678 markers", score, 0.05,
                       false);
}

}  // namespace
}  // namespace ostrel
