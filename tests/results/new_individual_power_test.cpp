// The power for new individuals (power_new of individuals.tsv and power.tsv) against
// computations of its own, written from the model alone, sharing no code with the program:
// on tiny data, the exact average over every fresh source sample x' and every genotype of the
// new individual, enumerated; on real cattle data, a simulation that draws a fresh source sample
// and a new individual in every replicate. The test's critical value is the program's for the
// pair tests (power.tsv) and found here by enumerating the null exactly for the individual
// tests, checked against the report's analytic power, which must come out the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <numeric>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "support/planted_truth.h"
#include "support/program_run.h"
#include "support/test_files.h"

namespace ostrel {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using Row = std::map<std::string, std::string>;

constexpr int kReplicates = 100000;
// What the program's power_new may differ from the exact average by where its law is an
// approximation: markers of more than two alleles (two points per genotype standing for the
// fresh sample's spread, at worst 0.021 off on the tiny three-allele set below), sums beyond
// exact enumeration.
constexpr double kMultiAllelicTolerance = 0.03;
constexpr double kSaddlepointTolerance = 0.005;

// ---- The model, as a geneticist writes it down -------------------------------------------

// A population's allele counts at one marker, from n typed individuals (they add up to 2n).
struct Counts {
  std::vector<int> alleles;
  int n = 0;
};

double purePr(std::size_t a, std::size_t b, const Counts& c, std::size_t k) {
  const double w = 1.0 / static_cast<double>(k);
  const double d = (2.0 * c.n + 1.0) * (2.0 * c.n + 2.0);
  if (a == b) return (c.alleles[a] + w) * (c.alleles[a] + w + 1.0) / d;
  return 2.0 * (c.alleles[a] + w) * (c.alleles[b] + w) / d;
}

double hybridPr(std::size_t a, std::size_t b, const Counts& first, const Counts& second, std::size_t k) {
  const double w = 1.0 / static_cast<double>(k);
  const double d = (2.0 * first.n + 1.0) * (2.0 * second.n + 1.0);
  if (a == b) return (first.alleles[a] + w) * (second.alleles[a] + w) / d;
  return ((first.alleles[a] + w) * (second.alleles[b] + w) + (first.alleles[b] + w) * (second.alleles[a] + w)) / d;
}

// Class 0: the second population; class c >= 1: the mixture class c between the two.
double alternativePr(std::size_t a, std::size_t b, const Counts& first, const Counts& second, std::size_t k, int cls) {
  if (cls == 0) return purePr(a, b, second, k);
  const double pure = purePr(a, b, first, k);
  return (hybridPr(a, b, first, second, k) - pure) * std::pow(0.5, cls - 1) + pure;
}

double term(std::size_t a, std::size_t b, const Counts& first, const Counts& second, std::size_t k, int cls) {
  return static_cast<double>(std::log(static_cast<long double>(purePr(a, b, first, k))) -
                             std::log(static_cast<long double>(alternativePr(a, b, first, second, k, cls))));
}

// One marker of a test: the counts of the data, and for an individual test the tested
// individual's alleles there.
struct TestMarker {
  std::size_t k = 0;
  Counts sample;
  Counts source;
  bool individual = false;
  std::size_t ownA = 0;
  std::size_t ownB = 0;
};

struct Genotype {
  std::size_t a = 0;
  std::size_t b = 0;
  double probability = 0.0;
};

std::vector<Genotype> genotypes(const TestMarker& m, bool alternative, int cls) {
  std::vector<Genotype> all;
  for (std::size_t a = 0; a < m.k; ++a) {
    for (std::size_t b = a; b < m.k; ++b) {
      const double p = alternative ? alternativePr(a, b, m.sample, m.source, m.k, cls) : purePr(a, b, m.sample, m.k);
      if (p > 0.0) all.push_back({a, b, p});
    }
  }
  return all;
}

// The new individual's term: its alleles take the tested individual's place in the sample's
// counts (an individual test) or join them (a pair test); the source's counts are a fresh
// sample `fresh` of the same size.
double newTerm(const TestMarker& m, const Genotype& g, const std::vector<int>& fresh, int cls) {
  Counts sample = m.sample;
  if (m.individual) {
    --sample.alleles[m.ownA];
    --sample.alleles[m.ownB];
  } else {
    ++sample.n;
  }
  ++sample.alleles[g.a];
  ++sample.alleles[g.b];
  const Counts source{fresh, m.source.n};
  return term(g.a, g.b, sample, source, m.k, cls);
}

// ---- Laws of a sum of independent terms ---------------------------------------------------

using Law = std::vector<std::pair<double, double>>;  // (value, probability), ascending after tidy()

void tidy(Law& law) {
  std::sort(law.begin(), law.end());
  Law merged;
  for (const auto& [value, p] : law) {
    if (!merged.empty() && merged.back().first == value) {
      merged.back().second += p;
    } else {
      merged.emplace_back(value, p);
    }
  }
  law = std::move(merged);
}

Law convolve(const Law& x, const Law& y) {
  Law sum;
  sum.reserve(x.size() * y.size());
  for (const auto& [u, p] : x) {
    for (const auto& [v, q] : y) sum.emplace_back(u + v, p * q);
  }
  tidy(sum);
  return sum;
}

Law sumLaw(const std::vector<Law>& markers) {
  Law sum = {{0.0, 1.0}};
  for (const Law& law : markers) sum = convolve(sum, law);
  return sum;
}

double lowerTail(const Law& law, double at) {
  long double total = 0.0L;
  for (const auto& [value, p] : law) {
    if (value > at) break;
    total += p;
  }
  return static_cast<double>(total);
}

// The smallest attainable value c with P(S <= c) >= level.
double quantile(const Law& law, double level) {
  long double total = 0.0L;
  for (const auto& [value, p] : law) {
    total += p;
    if (total >= level * (1.0L - 1e-15L)) return value;
  }
  return law.back().first;
}

// The report's law of a marker's term: the genotype from the null (the sample) or the
// alternative, the counts as they are.
Law reportLaw(const TestMarker& m, bool alternative, int cls) {
  Law law;
  for (const Genotype& g : genotypes(m, alternative, cls)) {
    law.emplace_back(term(g.a, g.b, m.sample, m.source, m.k, cls), g.probability);
  }
  tidy(law);
  return law;
}

// The source population's allele frequencies the fresh sample is drawn from: the model's own
// estimate, the chance of an allele as the first of a genotype, (count + 1/k) / (2n + 1).
std::vector<double> sourceFrequencies(const TestMarker& m) {
  std::vector<double> p;
  for (const int count : m.source.alleles) {
    p.push_back((count + 1.0 / static_cast<double>(m.k)) / (2.0 * m.source.n + 1.0));
  }
  return p;
}

// Every composition of `total` alleles over the marker's alleles, with its multinomial
// probability at the frequencies `p`.
void compositions(const std::vector<double>& p, int total, std::size_t at, std::vector<int>& current, double logWeight,
                  std::vector<std::pair<std::vector<int>, double>>& out) {
  if (at + 1 == p.size()) {
    current[at] = total;
    out.emplace_back(current, logWeight - std::lgamma(total + 1.0) + total * std::log(p[at]));
    return;
  }
  for (int x = 0; x <= total; ++x) {
    current[at] = x;
    compositions(p, total - x, at + 1, current, logWeight - std::lgamma(x + 1.0) + x * std::log(p[at]), out);
  }
}

// The exact law of the new individual's term at a marker: every fresh source sample and
// every genotype of the new individual.
Law newLaw(const TestMarker& m, int cls) {
  const int total = 2 * m.source.n;
  std::vector<std::pair<std::vector<int>, double>> fresh;
  std::vector<int> current(m.k, 0);
  compositions(sourceFrequencies(m), total, 0, current, std::lgamma(total + 1.0), fresh);
  Law law;
  for (const Genotype& g : genotypes(m, true, cls)) {
    for (const auto& [x, logWeight] : fresh)
      law.emplace_back(newTerm(m, g, x, cls), g.probability * std::exp(logWeight));
  }
  tidy(law);
  return law;
}

// The share of `replicates` simulated new individuals at or below `critical`.
double simulatedNewPower(const std::vector<TestMarker>& markers, int cls, double critical, int replicates,
                         std::uint64_t seed) {
  std::mt19937_64 random(seed);
  std::uniform_real_distribution<double> uniform(0.0, 1.0);
  std::vector<std::vector<Genotype>> alternatives;
  std::vector<std::vector<double>> frequencies;
  for (const TestMarker& m : markers) {
    alternatives.push_back(genotypes(m, true, cls));
    frequencies.push_back(sourceFrequencies(m));
  }
  int atOrBelow = 0;
  std::vector<int> fresh;
  for (int r = 0; r < replicates; ++r) {
    double sum = 0.0;
    for (std::size_t i = 0; i < markers.size(); ++i) {
      const TestMarker& m = markers[i];
      double u = uniform(random);
      const Genotype* g = &alternatives[i].back();
      for (const Genotype& candidate : alternatives[i]) {
        if (u < candidate.probability) {
          g = &candidate;
          break;
        }
        u -= candidate.probability;
      }
      // The fresh source sample at the two alleles the term reads: the count of g's first
      // allele, then the second's among the rest.
      fresh.assign(m.k, 0);
      const int alleles = 2 * m.source.n;
      const double pa = frequencies[i][g->a];
      fresh[g->a] = std::binomial_distribution<int>(alleles, pa)(random);
      if (g->b != g->a) {
        const double pb = std::min(1.0, frequencies[i][g->b] / (1.0 - pa));
        fresh[g->b] = std::binomial_distribution<int>(alleles - fresh[g->a], pb)(random);
      }
      sum += newTerm(m, *g, fresh, cls);
    }
    atOrBelow += sum <= critical ? 1 : 0;
  }
  return static_cast<double>(atOrBelow) / replicates;
}

// ---- The data, counted here -------------------------------------------------------------

struct Data {
  std::vector<std::string> markers;                 // in order of first appearance
  std::map<std::string, std::string> populationOf;  // individual -> its last line's population
  std::map<std::string, std::map<std::string, std::pair<std::string, std::string>>> genotypes;
  std::map<std::string, std::vector<std::string>> allelesOf;  // marker -> allele names, first appearance
};

Data readData(const std::string& text) {
  Data data;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string name, population, marker, a, b;
    if (line.empty() || line[0] == '%' || !(fields >> name >> population >> marker >> a >> b)) continue;
    if (!data.allelesOf.count(marker)) data.markers.push_back(marker);
    for (const std::string& allele : {a, b}) {
      std::vector<std::string>& names = data.allelesOf[marker];
      if (std::find(names.begin(), names.end(), allele) == names.end()) names.push_back(allele);
    }
    data.populationOf[name] = population;
    data.genotypes[name][marker] = {a, b};
  }
  return data;
}

std::size_t alleleIndex(const Data& data, const std::string& marker, const std::string& allele) {
  const std::vector<std::string>& names = data.allelesOf.at(marker);
  return static_cast<std::size_t>(std::find(names.begin(), names.end(), allele) - names.begin());
}

Counts countsOf(const Data& data, const std::string& population, const std::string& marker) {
  Counts c;
  c.alleles.assign(data.allelesOf.at(marker).size(), 0);
  for (const auto& [name, typed] : data.genotypes) {
    if (data.populationOf.at(name) != population) continue;
    const auto at = typed.find(marker);
    if (at == typed.end()) continue;
    ++c.n;
    ++c.alleles[alleleIndex(data, marker, at->second.first)];
    ++c.alleles[alleleIndex(data, marker, at->second.second)];
  }
  return c;
}

// The markers of a pair test (both populations typed), or of an individual's test (it is
// typed there too).
std::vector<TestMarker> testMarkers(const Data& data, const std::string& sample, const std::string& source,
                                    const std::string& individual) {
  std::vector<TestMarker> markers;
  for (const std::string& marker : data.markers) {
    TestMarker m;
    m.k = data.allelesOf.at(marker).size();
    m.sample = countsOf(data, sample, marker);
    m.source = countsOf(data, source, marker);
    if (m.sample.n == 0 || m.source.n == 0) continue;
    if (!individual.empty()) {
      const auto& typed = data.genotypes.at(individual);
      const auto at = typed.find(marker);
      if (at == typed.end()) continue;
      m.individual = true;
      m.ownA = alleleIndex(data, marker, at->second.first);
      m.ownB = alleleIndex(data, marker, at->second.second);
    }
    markers.push_back(m);
  }
  return markers;
}

// ---- The program's figures ---------------------------------------------------------------

struct ProgramTables {
  std::vector<Row> individuals;
  std::vector<Row> power;
};

ProgramTables runAnalytic(const std::string& data, int generations) {
  TempDir work;
  testing::writeFile(work / "data.txt", data);
  const testing::ProgramRun run = testing::runProgram(
      testing::ostrelExecutable(),
      {"-q", "-g", std::to_string(generations), "--method", "analytic", "--tables", "t", "data.txt"}, work.path(), "");
  EXPECT_EQ(run.exitStatus, 0) << run.errors;
  return {testing::tsvRows(work / "t" / "individuals.tsv"), testing::tsvRows(work / "t" / "power.tsv")};
}

bool carriesPowerNew(const ProgramTables& tables) {
  return !tables.individuals.empty() && tables.individuals.front().count("power_new") != 0 && !tables.power.empty() &&
         tables.power.front().count("power_new") != 0;
}

// One test checked: what the program says and what this file finds, from `low` to `high`
// where mass lies at the critical value itself (below).
struct Checked {
  std::string test;
  double programNew = 0.0;
  double low = 0.0;
  double high = 0.0;
  double tolerance = 0.0;
};

void expectAgreement(const std::vector<Checked>& checks, const char* what) {
  double worst = 0.0;
  for (const Checked& c : checks) {
    EXPECT_GE(c.programNew, c.low - c.tolerance) << c.test;
    EXPECT_LE(c.programNew, c.high + c.tolerance) << c.test;
    worst = std::max(worst, std::max(c.low - c.programNew, c.programNew - c.high));
  }
  std::printf("%s: %zu tests, largest distance of power_new from the independent figure %.3g\n", what, checks.size(),
              std::max(worst, 0.0));
}

// The exact power of a new individual's sum at `critical`. On tiny data a new individual's
// sum can equal the critical value exactly (the fresh sample and the genotype can give back
// the very counts of the data), and which side such a sum falls on then rests on the last bit
// of two computations of the same term; a mass within 1e-9 of the critical value counts on
// either side.
Checked exactCheck(const std::string& test, double programNew, const Law& fresh, double critical, double tolerance) {
  const double eps = 1e-9 * std::max(1.0, std::fabs(critical));
  return {test, programNew, lowerTail(fresh, critical - eps), lowerTail(fresh, critical + eps), tolerance};
}

// ---- Tiny data: the exact average enumerated -----------------------------------------------

// Three small populations at biallelic markers (one untyped individual at M2) and, in the
// second set, a third marker of three alleles.
constexpr const char* kBiallelic =
    "a1 A M1 1 1\na1 A M2 1 2\na1 A M3 2 2\n"
    "a2 A M1 1 2\na2 A M3 1 2\n"
    "a3 A M1 2 2\na3 A M2 1 1\na3 A M3 1 1\n"
    "b1 B M1 2 2\nb1 B M2 2 2\nb1 B M3 1 2\n"
    "b2 B M1 1 2\nb2 B M2 2 2\nb2 B M3 2 2\n"
    "b3 B M1 2 2\nb3 B M2 1 2\nb3 B M3 2 2\n"
    "c1 C M1 1 1\nc1 C M2 1 1\nc1 C M3 1 1\n"
    "c2 C M1 1 2\nc2 C M2 1 1\nc2 C M3 1 1\n";
constexpr const char* kThreeAlleles =
    "a1 A M1 1 1\na1 A M2 1 2\na1 A M3 x y\n"
    "a2 A M1 1 2\na2 A M2 1 1\na2 A M3 x x\n"
    "a3 A M1 2 2\na3 A M2 2 2\na3 A M3 y z\n"
    "b1 B M1 2 2\nb1 B M2 2 2\nb1 B M3 z z\n"
    "b2 B M1 1 2\nb2 B M2 1 2\nb2 B M3 y z\n"
    "b3 B M1 2 2\nb3 B M2 2 2\nb3 B M3 x z\n";

// Every individual test and every pair test of `data` at classes 0 and 1: the program's
// power_new against the exact average (none while the tables lack it); the critical values and
// the report's powers alike.
std::vector<Checked> bruteForceChecks(const std::string& text, double tolerance) {
  const Data data = readData(text);
  const ProgramTables tables = runAnalytic(text, 2);
  const bool powerNew = carriesPowerNew(tables);
  std::vector<Checked> checks;
  for (const Row& row : tables.power) {
    const int cls = std::stoi(row.at("generation"));
    const std::vector<TestMarker> markers = testMarkers(data, row.at("tested"), row.at("source"), "");
    std::vector<Law> null, alternative, fresh;
    for (const TestMarker& m : markers) {
      null.push_back(reportLaw(m, false, cls));
      alternative.push_back(reportLaw(m, true, cls));
      fresh.push_back(newLaw(m, cls));
    }
    const double critical = quantile(sumLaw(null), 1.0 / 20.0);
    const std::string test =
        "pair " + row.at("tested") + " against " + row.at("source") + ", class " + row.at("generation");
    EXPECT_NEAR(std::stod(row.at("critical_value_analytic")), critical, 1e-12) << test;
    EXPECT_NEAR(std::stod(row.at("power_analytic")), lowerTail(sumLaw(alternative), critical), 1e-12) << test;
    if (powerNew)
      checks.push_back(exactCheck(test, std::stod(row.at("power_new")), sumLaw(fresh), critical, tolerance));
  }
  for (const Row& row : tables.individuals) {
    const int cls = std::stoi(row.at("generation"));
    const std::vector<TestMarker> markers = testMarkers(data, row.at("sample"), row.at("source"), row.at("individual"));
    std::vector<Law> null, alternative, fresh;
    for (const TestMarker& m : markers) {
      null.push_back(reportLaw(m, false, cls));
      alternative.push_back(reportLaw(m, true, cls));
      fresh.push_back(newLaw(m, cls));
    }
    const double critical = quantile(sumLaw(null), 1.0 / 20.0);
    const std::string test = row.at("individual") + " against " + row.at("source") + ", class " + row.at("generation");
    EXPECT_NEAR(std::stod(row.at("power_analytic")), lowerTail(sumLaw(alternative), critical), 1e-12) << test;
    if (powerNew)
      checks.push_back(exactCheck(test, std::stod(row.at("power_new")), sumLaw(fresh), critical, tolerance));
  }
  return checks;
}

TEST(NewIndividualPower, BiallelicMarkersGiveTheExactAverageOverFreshSourceSamples) {
  const std::vector<Checked> checks = bruteForceChecks(kBiallelic, 1e-9);
  if (checks.empty()) GTEST_SKIP() << "the tables carry no power_new yet";
  expectAgreement(checks, "biallelic, exact average");
}

TEST(NewIndividualPower, ThreeAllelesStayWithinTheApproximationsAccuracy) {
  const std::vector<Checked> checks = bruteForceChecks(kThreeAlleles, kMultiAllelicTolerance);
  if (checks.empty()) GTEST_SKIP() << "the tables carry no power_new yet";
  expectAgreement(checks, "three alleles, exact average");
}

// The simulation against the exact average where both exist: a check of the simulation itself.
TEST(NewIndividualPower, TheSimulationFindsTheExactAverageOnTinyData) {
  const Data data = readData(kThreeAlleles);
  for (const auto& [sample, source, individual] :
       {std::tuple<std::string, std::string, std::string>{"A", "B", "a1"}, {"B", "A", ""}, {"A", "B", ""}}) {
    for (const int cls : {0, 1}) {
      const std::vector<TestMarker> markers = testMarkers(data, sample, source, individual);
      std::vector<Law> null, fresh;
      for (const TestMarker& m : markers) {
        null.push_back(reportLaw(m, false, cls));
        fresh.push_back(newLaw(m, cls));
      }
      const double critical = quantile(sumLaw(null), 1.0 / 20.0);
      const double exact = lowerTail(sumLaw(fresh), critical);
      const double simulated = simulatedNewPower(markers, cls, critical, kReplicates, 38);
      EXPECT_NEAR(simulated, exact, 4.0 * std::sqrt(exact * (1.0 - exact) / kReplicates) + 1e-12)
          << sample << " " << source << " " << individual << " class " << cls;
    }
  }
}

// Real cattle: fresh source samples and new individuals drawn replicate after replicate.
// Six French breeds. Three markers of few alleles, where the program enumerates the individual tests' nulls exactly
// (so this file's critical value is the program's), and ten markers for pair tests, whose
// critical values power.tsv gives.
TEST(NewIndividualPowerShared, MicrobovTestsAgreeWithDirectSimulation) {
  const fs::path shared = testing::sharedDataDir();
  if (shared.empty()) GTEST_SKIP() << "shared data sets are absent";
  const testing::GenotypeSet cattle = testing::readGenotypeSet(shared / "microbov.txt");
  const std::set<std::string> breeds = {"Aubrac", "Salers", "Limousin", "BlondeAquitaine", "Gascon", "Bazadais"};
  const auto dataAt = [&](const std::set<std::string>& kept) {
    std::string text;
    for (const std::string& name : cattle.order) {
      const testing::PlantedIndividual& cow = cattle.individuals.at(name);
      if (!breeds.count(cow.population)) continue;
      for (const auto& [marker, alleles] : cow.genotypes) {
        if (kept.count(marker))
          text += name + " " + cow.population + " " + marker + " " + alleles.first + " " + alleles.second + "\n";
      }
    }
    return text;
  };
  const std::vector<std::pair<std::string, std::string>> pairs = {
      {"Aubrac", "Salers"}, {"Salers", "Aubrac"}, {"Limousin", "BlondeAquitaine"}, {"Gascon", "Bazadais"}};
  std::vector<Checked> checks;
  std::uint64_t seed = 38;
  for (const bool few : {true, false}) {
    const std::string text = dataAt(few ? std::set<std::string>{"ILSTS5", "INRA35", "INRA5"}
                                        : std::set<std::string>{"ILSTS5", "INRA35", "INRA5", "TGLA126", "ETH10", "HEL1",
                                                                "INRA63", "SPS115", "BM1824", "HEL13"});
    const Data data = readData(text);
    const ProgramTables tables = runAnalytic(text, 2);
    const bool powerNew = carriesPowerNew(tables);
    for (const Row& row : tables.power) {
      if (!powerNew) break;
      const std::pair<std::string, std::string> pair{row.at("tested"), row.at("source")};
      if (std::find(pairs.begin(), pairs.end(), pair) == pairs.end()) continue;
      const int cls = std::stoi(row.at("generation"));
      const std::vector<TestMarker> markers = testMarkers(data, pair.first, pair.second, "");
      const double found =
          simulatedNewPower(markers, cls, std::stod(row.at("critical_value_analytic")), kReplicates, ++seed);
      const double error = 4.0 * std::sqrt(found * (1.0 - found) / kReplicates);
      checks.push_back(
          {"pair " + pair.first + " against " + pair.second + ", class " + row.at("generation") +
               (few ? ", 3 markers" : ", 10 markers"),
           std::stod(row.at("power_new")), found, found,
           error + kMultiAllelicTolerance + (row.at("method_analytic") == "exact" ? 0.0 : kSaddlepointTolerance)});
    }
    if (!few) continue;
    // The first two members of the tested breeds against the pairs' sources.
    std::map<std::string, int> taken;
    for (const Row& row : tables.individuals) {
      const std::pair<std::string, std::string> pair{row.at("sample"), row.at("source")};
      if (std::find(pairs.begin(), pairs.end(), pair) == pairs.end()) continue;
      if (row.at("method_analytic") != "exact") continue;
      if (++taken[pair.first + pair.second + row.at("generation")] > 2) continue;
      const int cls = std::stoi(row.at("generation"));
      const std::vector<TestMarker> markers = testMarkers(data, pair.first, pair.second, row.at("individual"));
      std::vector<Law> null, alternative;
      for (const TestMarker& m : markers) {
        null.push_back(reportLaw(m, false, cls));
        alternative.push_back(reportLaw(m, true, cls));
      }
      const double critical = quantile(sumLaw(null), 1.0 / 20.0);
      const std::string test = row.at("individual") + " against " + pair.second + ", class " + row.at("generation");
      EXPECT_NEAR(std::stod(row.at("power_analytic")), lowerTail(sumLaw(alternative), critical), 1e-9) << test;
      if (!powerNew) continue;
      const double found = simulatedNewPower(markers, cls, critical, kReplicates, ++seed);
      checks.push_back({test, std::stod(row.at("power_new")), found, found,
                        4.0 * std::sqrt(found * (1.0 - found) / kReplicates) + kMultiAllelicTolerance});
    }
  }
  if (checks.empty()) GTEST_SKIP() << "the tables carry no power_new yet";
  EXPECT_GE(checks.size(), 30U);
  expectAgreement(checks, "microbov, direct simulation");
}

// Many microsatellites of many alleles in small samples, where the source's sampling error is
// largest and a small error of each marker's law adds up over the markers: pair tests between
// neighbouring eHGDP populations (Bedouin and Palestinian, Balochi and Brahui) at 400 of its
// 678 markers, with the other twelve populations of the planted-truth test around them.
TEST(NewIndividualPowerShared, EhgdpPairTestsAgreeWithDirectSimulation) {
#ifdef OSTREL_SANITIZED
  GTEST_SKIP() << "release only: 10^5 new individuals at 400 markers are too slow without optimisation";
#endif
  const fs::path shared = testing::sharedDataDir();
  if (shared.empty()) GTEST_SKIP() << "shared data sets are absent";
  const testing::GenotypeSet people = testing::readGenotypeSet(shared / "eHGDP.txt");
  const std::set<std::string> populations = {"3",  "4",  "5",  "7",  "9",  "10", "11",
                                             "12", "13", "14", "15", "18", "19", "20"};
  std::mt19937_64 random(38);
  const std::set<std::string> kept = testing::someMarkers(people, 400, random);
  std::string text;
  for (const std::string& name : people.order) {
    const testing::PlantedIndividual& person = people.individuals.at(name);
    if (!populations.count(person.population)) continue;
    for (const auto& [marker, alleles] : person.genotypes) {
      if (kept.count(marker))
        text += name + " " + person.population + " " + marker + " " + alleles.first + " " + alleles.second + "\n";
    }
  }
  const Data data = readData(text);
  const ProgramTables tables = runAnalytic(text, 2);
  if (!carriesPowerNew(tables)) GTEST_SKIP() << "the tables carry no power_new yet";
  const std::vector<std::pair<std::string, std::string>> pairs = {{"10", "12"}, {"13", "14"}};
  std::vector<Checked> checks;
  std::uint64_t seed = 38;
  for (const Row& row : tables.power) {
    const std::pair<std::string, std::string> pair{row.at("tested"), row.at("source")};
    // The first-generation hybrids, whose powers lie between 0 and 1 here.
    if (std::find(pairs.begin(), pairs.end(), pair) == pairs.end() || row.at("generation") != "1") continue;
    const int cls = std::stoi(row.at("generation"));
    const std::vector<TestMarker> markers = testMarkers(data, pair.first, pair.second, "");
    const double found =
        simulatedNewPower(markers, cls, std::stod(row.at("critical_value_analytic")), kReplicates, ++seed);
    checks.push_back(
        {"pair " + pair.first + " against " + pair.second + ", class " + row.at("generation"),
         std::stod(row.at("power_new")), found, found,
         4.0 * std::sqrt(found * (1.0 - found) / kReplicates) + kMultiAllelicTolerance + kSaddlepointTolerance});
    std::printf("%s: power_new %.4f, simulated %.4f, power_analytic %s\n", checks.back().test.c_str(),
                checks.back().programNew, found, row.at("power_analytic").c_str());
  }
  ASSERT_EQ(checks.size(), 2U);
  expectAgreement(checks, "eHGDP, direct simulation");
}

}  // namespace
}  // namespace ostrel
