// Planted truth from real genotypes: members of one microbov breed moved into another's sample
// (immigrants of class 0) and first-generation hybrids made from a member of each of two breeds
// (one allele of each parent at every marker, the parents removed), at a subset of the markers
// so that the power is not saturated. The calls must find them at about the rate the tests
// allow, the per-individual rule must not find more residents than its rate allows, and the
// figures are printed for the record.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/program_run.h"
#include "support/test_files.h"

namespace ostrel {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::TempDir;
using testing::textLines;

using Row = std::map<std::string, std::string>;

std::vector<Row> tableRows(const fs::path& file) {
  std::vector<Row> rows;
  std::vector<std::string> header;
  for (const std::string& line : textLines(readFile(file))) {
    std::vector<std::string> cells;
    std::istringstream fields(line);
    std::string cell;
    while (std::getline(fields, cell, '\t')) cells.push_back(cell);
    if (header.empty()) {
      header = cells;
      continue;
    }
    Row row;
    for (std::size_t c = 0; c < header.size() && c < cells.size(); ++c) row[header[c]] = cells[c];
    rows.push_back(row);
  }
  return rows;
}

struct Individual {
  std::string population;
  std::map<std::string, std::pair<std::string, std::string>> genotypes;  // by marker
};

struct Planted {
  std::string population;  // the sample it is listed in
  std::string source;      // where its other ancestry comes from
  int generation;          // the class whose test matches it: 0 immigrant, 1 F1
};

// What was found for one kind of planted individual.
struct Detection {
  int planted = 0;
  int atP = 0;       // its test against the true source at p_analytic < 0.05
  int atQ = 0;       // flagged: q_individual < 0.05 in its class
  double power = 0;  // sum of the report's analytic power of those tests
};

TEST(PlantedTruthShared, MicrobovImmigrantsAndHybridsAreFoundAndResidentsSpared) {
  const fs::path shared = testing::sharedDataDir();
  if (shared.empty()) GTEST_SKIP() << "shared data sets are absent";
  std::map<std::string, Individual> individuals;
  std::vector<std::string> order;
  std::vector<std::string> markers;
  for (const std::string& line : textLines(readFile(shared / "microbov.txt"))) {
    if (line.empty() || line[0] == '%') continue;
    std::istringstream fields(line);
    std::string name, population, marker, a, b;
    fields >> name >> population >> marker >> a >> b;
    if (!individuals.count(name)) order.push_back(name);
    individuals[name].population = population;
    individuals[name].genotypes[marker] = {a, b};
    if (std::find(markers.begin(), markers.end(), marker) == markers.end()) markers.push_back(marker);
  }
  // Fifteen of the thirty markers: the tests are then far from certain.
  const std::set<std::string> kept(markers.begin(), markers.begin() + 15);

  std::mt19937_64 random(38);
  const auto membersOf = [&](const std::string& population) {
    std::vector<std::string> members;
    for (const std::string& name : order) {
      if (individuals.at(name).population == population) members.push_back(name);
    }
    std::shuffle(members.begin(), members.end(), random);
    return members;
  };
  std::map<std::string, Planted> planted;
  std::set<std::string> removed;
  // Ten immigrants for each of four pairs of French breeds: 40 pooled.
  const std::pair<const char*, const char*> moves[] = {
      {"Aubrac", "Salers"}, {"Limousin", "BlondeAquitaine"}, {"Charolais", "MaineAnjou"}, {"Gascon", "Bazadais"}};
  for (const auto& [from, into] : moves) {
    const std::vector<std::string> members = membersOf(from);
    for (int n = 0; n < 10; ++n) {
      individuals.at(members[static_cast<std::size_t>(n)]).population = into;
      planted[members[static_cast<std::size_t>(n)]] = Planted{into, from, 0};
    }
  }
  // Ten F1 for each of four other pairs, listed in the first breed's sample, parents removed.
  const std::pair<const char*, const char*> crosses[] = {
      {"Salers", "Limousin"}, {"BlondeAquitaine", "Charolais"}, {"MaineAnjou", "Montbeliard"}, {"Bazadais", "Aubrac"}};
  int made = 0;
  for (const auto& [sample, other] : crosses) {
    std::vector<std::string> first;
    for (const std::string& name : membersOf(sample)) {
      if (!planted.count(name)) first.push_back(name);
    }
    std::vector<std::string> second;
    for (const std::string& name : membersOf(other)) {
      if (!planted.count(name)) second.push_back(name);
    }
    for (int n = 0; n < 10; ++n) {
      const Individual& u = individuals.at(first[static_cast<std::size_t>(n)]);
      const Individual& v = individuals.at(second[static_cast<std::size_t>(n)]);
      Individual child{sample, {}};
      for (const auto& [marker, alleles] : u.genotypes) {
        const auto at = v.genotypes.find(marker);
        if (at == v.genotypes.end()) continue;
        const bool firstOfU = (random() & 1U) != 0;
        const bool firstOfV = (random() & 1U) != 0;
        child.genotypes[marker] = {firstOfU ? alleles.first : alleles.second,
                                   firstOfV ? at->second.first : at->second.second};
      }
      removed.insert(first[static_cast<std::size_t>(n)]);
      removed.insert(second[static_cast<std::size_t>(n)]);
      const std::string name = "F1_" + std::to_string(++made);
      individuals[name] = child;
      order.push_back(name);
      planted[name] = Planted{sample, other, 1};
    }
  }
  std::string data;
  for (const std::string& name : order) {
    if (removed.count(name)) continue;
    for (const auto& [marker, alleles] : individuals.at(name).genotypes) {
      if (!kept.count(marker)) continue;
      data += name + " " + individuals.at(name).population + " " + marker + " " + alleles.first + " " + alleles.second +
              "\n";
    }
  }
  TempDir work;
  testing::writeFile(work.path() / "planted.txt", data);
  const testing::ProgramRun run =
      testing::runProgram(testing::ostrelExecutable(),
                          {"-q", "-g", "2", "--method", "analytic", "--tables", "t", "planted.txt"}, work.path(), "");
  ASSERT_EQ(run.exitStatus, 0) << run.errors;

  std::map<std::string, Detection> byKind = {{"immigrant", {}}, {"F1", {}}};
  for (const Row& row : tableRows(work.path() / "t" / "individuals.tsv")) {
    const auto at = planted.find(row.at("individual"));
    if (at == planted.end() || row.at("source") != at->second.source ||
        std::stoi(row.at("generation")) != at->second.generation) {
      continue;
    }
    Detection& found = byKind[at->second.generation == 0 ? "immigrant" : "F1"];
    ++found.planted;
    found.atP += std::stod(row.at("p_analytic")) < 0.05 ? 1 : 0;
    found.power += std::stod(row.at("power_analytic"));
  }
  int residents = 0;
  int residentsFlagged = 0;
  int flagged = 0;
  for (const Row& row : tableRows(work.path() / "t" / "individual_summary.tsv")) {
    const auto at = planted.find(row.at("individual"));
    const bool called = row.at("call") != "none";
    if (at == planted.end()) {
      if (row.at("generation") != "0") continue;
      ++residents;
      residentsFlagged += called ? 1 : 0;
      flagged += called ? 1 : 0;
      continue;
    }
    if (std::stoi(row.at("generation")) != at->second.generation) continue;
    flagged += called ? 1 : 0;
    byKind[at->second.generation == 0 ? "immigrant" : "F1"].atQ += called ? 1 : 0;
  }
  for (const auto& [kind, found] : byKind) {
    ASSERT_EQ(found.planted, 40) << kind;
    const double atP = found.atP / 40.0;
    const double atQ = found.atQ / 40.0;
    const double power = found.power / 40.0;
    std::printf(
        "microbov, 15 markers, %s (class %d), 40 planted: detected at p < 0.05 %.3f, at q_individual < 0.05 "
        "%.3f; the report's analytic power %.3f\n",
        kind.c_str(), kind == "immigrant" ? 0 : 1, atP, atQ, power);
    // One test at 5 % must find at least what the rule over all individuals finds, and the
    // markers must leave something to find.
    EXPECT_LE(atQ, atP) << kind;
    EXPECT_GT(atP, 0.1) << kind;
    EXPECT_LT(atP, 1.0) << kind;
  }
  const double falsePositives = static_cast<double>(residentsFlagged) / residents;
  const double falseDiscoveries = flagged > 0 ? static_cast<double>(residentsFlagged) / flagged : 0.0;
  std::printf("untouched members flagged at class 0: %d of %d (%.4f); of all class-0 and matching-class calls %.3f\n",
              residentsFlagged, residents, falsePositives, falseDiscoveries);
  EXPECT_LT(falsePositives, 0.02);
}

}  // namespace
}  // namespace ostrel
