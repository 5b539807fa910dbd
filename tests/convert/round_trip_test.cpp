// A converted file, loaded by ostrel itself, gives the summary counts its source implies:
// the individuals with at least one typed genotype, and the loci. And it holds exactly the
// genotypes of its source, read here by a small reader of the test's own.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "convert/convert_test_support.h"

namespace ostrel::convert::testing {
namespace {

// ostrel's exit status after the final prompt has read "quit".
constexpr int kOstrelQuitStatus = 8;

// The seven answers of ostrel's dialogue: data file, report file, then defaults for the data
// listing, comment, generations, replications and significance level; then quit.
const std::string kAnswers = "data.txt\nreport.txt\n\n\n\n\n\nquit\n";

struct RoundTripCase {
  std::string label;
  fs::path source;
  std::vector<std::string> options;
  int individuals;
  int markers;

  friend void PrintTo(const RoundTripCase& c, std::ostream* os) { *os << c.label; }
};

// One typed genotype, as both files can say it: the population's place among those with a
// typed genotype (in order of first appearance), the marker's name and the two alleles as
// numbers, smaller first (GENEPOP writes "01" where STRUCTURE writes "1").
using GenotypeKey = std::tuple<int, std::string, int, int>;

struct PopulationRanks {
  std::map<std::string, int> rank;
  int of(const std::string& population) {
    return rank.emplace(population, static_cast<int>(rank.size())).first->second;
  }
};

GenotypeKey keyOf(int population, const std::string& marker, int a, int b) {
  return {population, marker, std::min(a, b), std::max(a, b)};
}

std::vector<std::string> fieldsOf(const std::string& line, char extraSeparator) {
  std::string spaced = line;
  std::replace(spaced.begin(), spaced.end(), extraSeparator, ' ');
  std::istringstream in(spaced);
  std::vector<std::string> fields;
  for (std::string field; in >> field;) fields.push_back(field);
  return fields;
}

// GENEPOP: a title, the loci (one a line or split by commas) up to the first "Pop", then
// "name, genotype ..." lines; a genotype is two halves of 2 or 3 digits, 0 for missing. A
// genotype with a missing allele has no line in the converted file.
std::vector<GenotypeKey> genepopGenotypes(const fs::path& path) {
  const std::vector<std::string> lines = textLines(readFile(path));
  std::vector<std::string> loci;
  std::vector<GenotypeKey> keys;
  PopulationRanks ranks;
  int block = -1;
  for (std::size_t n = 1; n < lines.size(); ++n) {
    const std::vector<std::string> fields = fieldsOf(lines[n], ',');
    if (fields.size() == 1 && (fields[0] == "Pop" || fields[0] == "POP" || fields[0] == "pop")) {
      ++block;
    } else if (block < 0) {
      loci.insert(loci.end(), fields.begin(), fields.end());
    } else if (const std::size_t comma = lines[n].find(','); comma != std::string::npos) {
      const std::vector<std::string> genotypes = fieldsOf(lines[n].substr(comma + 1), ',');
      for (std::size_t m = 0; m < genotypes.size() && m < loci.size(); ++m) {
        const std::size_t half = genotypes[m].size() / 2;
        const int a = std::stoi(genotypes[m].substr(0, half));
        const int b = std::stoi(genotypes[m].substr(half));
        if (a != 0 && b != 0) keys.push_back(keyOf(ranks.of(std::to_string(block)), loci[m], a, b));
      }
    }
  }
  return keys;
}

// STRUCTURE with --popflag and no header: two rows per individual, label, population and
// flag, then one allele per locus L1, L2, ...; -9 for missing.
std::vector<GenotypeKey> structureGenotypes(const fs::path& path) {
  std::vector<std::vector<std::string>> rows;
  for (const std::string& line : textLines(readFile(path))) {
    if (std::vector<std::string> fields = fieldsOf(line, '\t'); !fields.empty()) rows.push_back(fields);
  }
  std::vector<GenotypeKey> keys;
  PopulationRanks ranks;
  for (std::size_t r = 0; r + 1 < rows.size(); r += 2) {
    for (std::size_t column = 3; column < rows[r].size(); ++column) {
      const int a = std::stoi(rows[r][column]);
      const int b = std::stoi(rows[r + 1][column]);
      if (a != -9 && b != -9) {
        std::string marker = "L";
        marker += std::to_string(column - 2);
        keys.push_back(keyOf(ranks.of(rows[r][1]), marker, a, b));
      }
    }
  }
  return keys;
}

std::vector<GenotypeKey> convertedGenotypes(const std::string& text) {
  std::vector<GenotypeKey> keys;
  PopulationRanks ranks;
  for (const DataLine& line : dataLines(text)) {
    keys.push_back(keyOf(ranks.of(line.population), line.marker, std::stoi(line.first), std::stoi(line.second)));
  }
  return keys;
}

class ConvertRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(ConvertRoundTrip, OstrelCountsWhatTheSourceHolds) {
  const RoundTripCase& test = GetParam();
  if (!fs::exists(test.source)) GTEST_SKIP() << "data not present: " << test.source;
  TempDir dir;
  std::vector<std::string> command = {convertExecutable()};
  command.insert(command.end(), test.options.begin(), test.options.end());
  command.insert(command.end(), {test.source.string(), "-o", "data.txt"});
  const ProgramRun conversion = runCommand(command, dir.path(), "");
  ASSERT_EQ(conversion.exitStatus, 0) << conversion.errors;

  const ProgramRun run = ostrel::testing::runProgram(ostrelExecutable(), dir.path(), kAnswers);
  ASSERT_EQ(run.exitStatus, kOstrelQuitStatus) << run.console;
  const std::string report = readFile(dir / "report.txt");
  const std::string expected = "Analyses of data for " + std::to_string(test.individuals) + " individuals and " +
                               std::to_string(test.markers) + " polymorphisms.";
  EXPECT_NE(report.find(expected), std::string::npos) << "expected '" << expected << "' in:\n" << report.substr(0, 600);

  // The same genotypes, each as often, in the same populations and at the same markers.
  std::vector<GenotypeKey> source =
      test.source.extension() == ".gen" ? genepopGenotypes(test.source) : structureGenotypes(test.source);
  std::vector<GenotypeKey> converted = convertedGenotypes(readFile(dir / "data.txt"));
  std::sort(source.begin(), source.end());
  std::sort(converted.begin(), converted.end());
  EXPECT_FALSE(source.empty());
  EXPECT_EQ(converted, source);
}

INSTANTIATE_TEST_SUITE_P(Sources, ConvertRoundTrip,
                         ::testing::Values(
                             // 9 cats in 3 colonies at 3 loci; one cat is typed nowhere, so ostrel sees 8.
                             RoundTripCase{"cats_small_genepop", fixturePath("cats_small.gen"), {}, 8, 3},
                             RoundTripCase{"cats_small_structure", fixturePath("cats_small.str"), {"--popflag"}, 8, 3},
                             RoundTripCase{"nancycats_genepop", sharedFormatsDir() / "nancycats.gen", {}, 237, 9},
                             RoundTripCase{
                                 "nancycats_structure", sharedFormatsDir() / "nancycats.str", {"--popflag"}, 237, 9}),
                         [](const ::testing::TestParamInfo<RoundTripCase>& test) { return test.param.label; });

}  // namespace
}  // namespace ostrel::convert::testing
