/*
 * Builds genotype data in which the ancestry of chosen individuals is known, and measures how well
 * the program's tables recover it. A set read from a text file goes by value through plant, which
 * relabels some members, replaces pairs of parents with their offspring and records the truth by
 * name. The result is written out as text for the program to run on, and scoreTables then matches
 * the rows of its tables to that record. Scores add up over calls, so one PlantedScore can pool
 * several runs before the figures are printed. Each random choice draws from the caller's
 * generator, so the order of calls changes the outcome.
 */
#include "support/planted_truth.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <stdexcept>

#include "support/test_files.h"

namespace ostrel::testing {
namespace {

using Row = std::map<std::string, std::string>;

// The members of `population` in the set's order, shuffled.
std::vector<std::string> shuffledMembers(const GenotypeSet& set, const std::string& population,
                                         std::mt19937_64& random) {
  // The walk follows set.order, so the list before shuffling depends on the data file alone and
  // the generator decides the rest.
  std::vector<std::string> members;
  for (const std::string& name : set.order) {
    if (set.individuals.at(name).population == population) members.push_back(name);
  }
  std::shuffle(members.begin(), members.end(), random);
  return members;
}

double share(int part, int whole) { return whole > 0 ? static_cast<double>(part) / whole : 0.0; }

// The standard error of a proportion, sqrt(p(1-p)/n): 20 of 100 gives sqrt(0.2 * 0.8 / 100) =
// 0.04. It is 0 when none or all are counted.
double binomialError(int part, int whole) {
  if (whole <= 0) return 0.0;
  const double p = share(part, whole);
  return std::sqrt(p * (1.0 - p) / whole);
}

}  // namespace

GenotypeSet readGenotypeSet(const std::filesystem::path& file) {
  GenotypeSet set;
  std::set<std::string> seenMarkers;
  for (const std::string& line : textLines(readFile(file))) {
    if (line.empty() || line[0] == '%') continue;
    std::istringstream fields(line);
    std::string name, population, marker, a, b;
    if (!(fields >> name >> population >> marker >> a >> b)) continue;
    // Must come before the next line, whose operator[] creates the entry and would make every name
    // look already seen.
    if (!set.individuals.count(name)) set.order.push_back(name);
    set.individuals[name].population = population;
    // A repeated individual and marker overwrites the earlier genotype, just as the last line read
    // decides the population.
    set.individuals[name].genotypes[marker] = {a, b};
    if (seenMarkers.insert(marker).second) set.markers.push_back(marker);
  }
  if (set.order.empty()) throw std::runtime_error("no genotype read from " + file.string());
  return set;
}

PlantedSet plant(GenotypeSet set, const std::vector<Move>& moves, const std::vector<Cross>& crosses,
                 std::set<std::string> kept, std::mt19937_64& random) {
  PlantedSet out;
  out.kept = std::move(kept);
  std::set<std::string> removed;
  for (const Move& move : moves) {
    // Drawn afresh for each move, so the list can hold individuals that an earlier move brought
    // into this population; the check against out.planted passes over them, and nobody is moved
    // twice.
    const std::vector<std::string> members = shuffledMembers(set, move.from, random);
    int moved = 0;
    for (const std::string& name : members) {
      if (moved == move.count) break;
      if (out.planted.count(name)) continue;
      set.individuals.at(name).population = move.into;
      out.planted[name] = PlantedTruth{move.from, 0};
      ++moved;
    }
    if (moved < move.count) throw std::runtime_error("too few members of " + move.from + " to move");
  }
  int made = 0;
  for (const Cross& cross : crosses) {
    std::vector<std::string> first;
    // Earlier offspring are listed in a sample like ordinary members, and used parents stay in the
    // set until the end, so both have to be filtered out here.
    for (const std::string& name : shuffledMembers(set, cross.sample, random)) {
      if (!out.planted.count(name) && !removed.count(name)) first.push_back(name);
    }
    std::vector<std::string> second;
    for (const std::string& name : shuffledMembers(set, cross.other, random)) {
      if (!out.planted.count(name) && !removed.count(name)) second.push_back(name);
    }
    if (first.size() < static_cast<std::size_t>(cross.count) || second.size() < static_cast<std::size_t>(cross.count)) {
      throw std::runtime_error("too few parents for " + cross.sample + " x " + cross.other);
    }
    for (std::size_t n = 0; n < static_cast<std::size_t>(cross.count); ++n) {
      // These references stay valid while the child is added below, because inserting into a
      // std::map does not move its other elements.
      const PlantedIndividual& u = set.individuals.at(first[n]);
      const PlantedIndividual& v = set.individuals.at(second[n]);
      PlantedIndividual child{cross.sample, {}};
      for (const auto& [marker, alleles] : u.genotypes) {
        const auto at = v.genotypes.find(marker);
        if (at == v.genotypes.end()) continue;
        // One draw per parent picks which of its two alleles is passed on: parents 120/124 and
        // 128/132 can give 120/132. The allele of the parent from cross.sample is written first.
        const bool firstOfU = (random() & 1U) != 0;
        const bool firstOfV = (random() & 1U) != 0;
        child.genotypes[marker] = {firstOfU ? alleles.first : alleles.second,
                                   firstOfV ? at->second.first : at->second.second};
      }
      removed.insert(first[n]);
      removed.insert(second[n]);
      // The counter runs on over all crosses, so names do not repeat between them.
      const std::string name = "F1_" + std::to_string(++made);
      set.individuals[name] = child;
      set.order.push_back(name);
      out.planted[name] = PlantedTruth{cross.other, 1};
    }
  }
  // Parents leave both the map and the order here, keeping the two in step: plantedData looks up
  // every name in the order with at(), which throws if it is absent.
  std::vector<std::string> order;
  for (const std::string& name : set.order) {
    if (removed.count(name)) {
      set.individuals.erase(name);
    } else {
      order.push_back(name);
    }
  }
  set.order = std::move(order);
  out.set = std::move(set);
  return out;
}

std::set<std::string> someMarkers(const GenotypeSet& set, std::size_t count, std::mt19937_64& random) {
  std::vector<std::string> markers = set.markers;
  std::shuffle(markers.begin(), markers.end(), random);
  // Asking for more markers than there are returns them all.
  markers.resize(std::min(count, markers.size()));
  return {markers.begin(), markers.end()};
}

std::string plantedData(const PlantedSet& planted) {
  std::string data;
  for (const std::string& name : planted.set.order) {
    const PlantedIndividual& individual = planted.set.individuals.at(name);
    // Lines follow the map's sorted marker names, not the order of set.markers. An individual
    // typed at no kept marker gets no line at all.
    for (const auto& [marker, alleles] : individual.genotypes) {
      if (!planted.kept.count(marker)) continue;
      data += name + " " + individual.population + " " + marker + " " + alleles.first + " " + alleles.second + "\n";
    }
  }
  return data;
}

void scoreTables(const std::filesystem::path& tables, const PlantedSet& planted, PlantedScore& score) {
  std::set<std::pair<std::string, int>> misfit;  // population, class
  // Read first, because kindOf needs this run's misfits to choose where a planted individual is
  // counted.
  for (const Row& row : tsvRows(tables / "calibration.tsv")) {
    if (row.at("misfit") != "TRUE") continue;
    const int generation = std::stoi(row.at("generation"));
    misfit.insert({row.at("population"), generation});
    if (generation <= 1) score.misfits.insert(row.at("population"));
  }
  // Returns a reference, so callers add straight into score. An F1 listed in A with source B goes
  // to hybridsMisfit if either A or B misfits at class 1; a misfit at class 0 alone does not
  // affect it.
  const auto kindOf = [&](const PlantedTruth& truth, const std::string& sample) -> KindScore& {
    const bool fits = !misfit.count({sample, truth.generation}) && !misfit.count({truth.source, truth.generation});
    if (truth.generation == 0) return fits ? score.immigrants : score.immigrantsMisfit;
    return fits ? score.hybrids : score.hybridsMisfit;
  };
  for (const Row& row : tsvRows(tables / "individuals.tsv")) {
    const auto at = planted.planted.find(row.at("individual"));
    if (at == planted.planted.end()) {
      if (row.at("generation") != "0") continue;
      ++score.residentTests;
      score.residentTestsBelow += std::stod(row.at("p_analytic")) < 0.05 ? 1 : 0;
      continue;
    }
    // Of a planted individual's tests, only the one against its true source in its true class
    // counts.
    if (row.at("source") != at->second.source || std::stoi(row.at("generation")) != at->second.generation) continue;
    KindScore& kind = kindOf(at->second, row.at("sample"));
    ++kind.planted;
    kind.atP += std::stod(row.at("p_analytic")) < 0.05 ? 1 : 0;
    kind.power += std::stod(row.at("power_analytic"));
    const auto powerNew = row.find("power_new");
    if (powerNew != row.end()) {
      score.hasPowerNew = true;
      const double value = std::stod(powerNew->second);
      kind.powerNew += value;
      // The variance of a single yes-or-no outcome; a power of 0.8 adds 0.16.
      kind.powerNewSpread += value * (1.0 - value);
      ++kind.powerNewRows;
    }
  }
  for (const Row& row : tsvRows(tables / "individual_summary.tsv")) {
    const auto at = planted.planted.find(row.at("individual"));
    const bool called = row.at("call") != "none";
    if (at == planted.planted.end()) {
      if (row.at("generation") != "0") continue;
      ++score.residents;
      score.residentsCalled += called ? 1 : 0;
      continue;
    }
    // Matched by class alone. The number planted that atQ is later divided by comes from
    // individuals.tsv, not from this table.
    if (std::stoi(row.at("generation")) != at->second.generation) continue;
    kindOf(at->second, row.at("sample")).atQ += called ? 1 : 0;
  }
}

std::string kindFigures(const std::string& dataSet, const std::string& kind, const KindScore& score) {
  char line[512];
  // Dividing by 1 when nothing was planted prints zeros instead of failing.
  const double n = score.planted > 0 ? score.planted : 1;
  std::string powerNew = "absent";
  if (score.powerNewRows > 0) {
    char figure[128];
    // With four tests of power_new 0.8 and three detected, the difference is 0.75 - 0.8 = -0.050
    // and its error sqrt(0.64) / 4 = 0.200.
    std::snprintf(figure, sizeof figure, "%.3f (detected minus power_new %+.3f, its error %.3f)",
                  score.powerNew / score.powerNewRows, share(score.atP, score.planted) - score.powerNew / n,
                  std::sqrt(score.powerNewSpread) / n);
    powerNew = figure;
  }
  std::snprintf(line, sizeof line,
                "%s | %s | planted %d | detected at p_analytic < 0.05 %.3f +- %.3f | at q_individual < 0.05 %.3f +- "
                "%.3f | mean power_analytic %.3f | mean power_new %s",
                dataSet.c_str(), kind.c_str(), score.planted, share(score.atP, score.planted),
                binomialError(score.atP, score.planted), share(score.atQ, score.planted),
                binomialError(score.atQ, score.planted), score.power / n, powerNew.c_str());
  return line;
}

std::string residentFigures(const std::string& dataSet, const PlantedScore& score) {
  char line[512];
  // The first ratio counts individuals, the second counts tests, so their denominators can differ.
  // A line longer than the buffer is cut off, not overrun.
  std::snprintf(line, sizeof line,
                "%s | untouched members | called at class 0 %d of %d (%.4f +- %.4f) | their class-0 tests at "
                "p_analytic < 0.05 %d of %d (%.4f +- %.4f)",
                dataSet.c_str(), score.residentsCalled, score.residents, share(score.residentsCalled, score.residents),
                binomialError(score.residentsCalled, score.residents), score.residentTestsBelow, score.residentTests,
                share(score.residentTestsBelow, score.residentTests),
                binomialError(score.residentTestsBelow, score.residentTests));
  return line;
}

}  // namespace ostrel::testing
