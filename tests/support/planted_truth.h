#pragma once
// Planted truth from real genotypes: a data set read from ostrel's text format,
// members of one population moved into another's sample (immigrants, class 0)
// and first-generation hybrids made from a member of each of two populations
// (one allele of each parent at every marker both are typed at, the parents
// removed), written out at a subset of the markers; then the program's calls
// and powers for the planted individuals and the untouched members, scored.
#include <cstdint>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "support/test_files.h"

namespace ostrel::testing {

struct PlantedIndividual {
  std::string population;                                                // the sample it is listed in
  std::map<std::string, std::pair<std::string, std::string>> genotypes;  // by marker
};

struct GenotypeSet {
  std::map<std::string, PlantedIndividual> individuals;
  std::vector<std::string> order;    // individuals in the order of their first line
  std::vector<std::string> markers;  // in the order of their first line
};

// An ostrel text data file as individuals with their genotypes.
GenotypeSet readGenotypeSet(const std::filesystem::path& file);

// `count` members of `from` listed in `into`'s sample.
struct Move {
  std::string from;
  std::string into;
  int count = 0;
};

// `count` F1 of a member of `sample` and a member of `other`, listed in `sample`.
struct Cross {
  std::string sample;
  std::string other;
  int count = 0;
};

struct PlantedTruth {
  std::string source;  // where its other ancestry comes from
  int generation = 0;  // the class whose test matches it: 0 immigrant, 1 F1
};

struct PlantedSet {
  GenotypeSet set;
  std::map<std::string, PlantedTruth> planted;
  std::set<std::string> kept;  // the markers written
};

// Plants the moves, then the crosses (parents chosen among members not yet
// planted, each used once, then removed), keeping `kept` markers; the choices
// come from `random`.
PlantedSet plant(GenotypeSet set, const std::vector<Move>& moves, const std::vector<Cross>& crosses,
                 std::set<std::string> kept, std::mt19937_64& random);

// `count` of the set's markers, chosen by `random`.
std::set<std::string> someMarkers(const GenotypeSet& set, std::size_t count, std::mt19937_64& random);

// The planted set as ostrel's text data file.
std::string plantedData(const PlantedSet& planted);

// What the tables say of one kind of planted individual (immigrants or F1),
// pooled over runs.
struct KindScore {
  int planted = 0;
  int atP = 0;                // its test against the true source at p_analytic < 0.05
  int atQ = 0;                // called: q_individual below the run's rate in its class
  double power = 0.0;         // sum of the report's analytic power of those tests
  double powerNew = 0.0;      // sum of power_new of those tests
  double powerNewSpread = 0;  // sum of power_new (1 - power_new): the variance of the count if power_new is right
  int powerNewRows = 0;       // tests that carried a power_new
};

// The planted individuals are scored apart by whether the residents' calibration of the run
// (calibration.tsv) found the model to misfit their sample or their source: power_new is the
// model's figure, and only where the model fits can it be held to what real individuals show.
struct PlantedScore {
  KindScore immigrants;
  KindScore hybrids;
  KindScore immigrantsMisfit;  // sample or source warned about in the class of the test
  KindScore hybridsMisfit;
  std::set<std::string> misfits;  // the populations warned about in some run, at classes 0 and 1
  int residents = 0;              // untouched members, at class 0
  int residentsCalled = 0;        // of them called
  int residentTests = 0;          // their class-0 tests against every other population
  int residentTestsBelow = 0;     // of them with p_analytic < 0.05
  bool hasPowerNew = false;       // the tables carry power_new
};

// Scores the tables the program wrote into `tables` for `planted`, adding to `score`.
void scoreTables(const std::filesystem::path& tables, const PlantedSet& planted, PlantedScore& score);

// One line of figures for a kind, with binomial standard errors, for the record.
std::string kindFigures(const std::string& dataSet, const std::string& kind, const KindScore& score);
std::string residentFigures(const std::string& dataSet, const PlantedScore& score);

}  // namespace ostrel::testing
