// The same data set in GENEPOP and in STRUCTURE must convert to the same genotypes.
//
// The two formats do not share names, so the comparison maps them onto common ground:
// - populations: GENEPOP has no population names (pop1, pop2, ... by block), STRUCTURE numbers
//   them by POPDATA, nancycats.txt calls them P01 ... P17. All list the colonies in the same
//   order of first appearance (a colony split into two blocks appears once, at its first block),
//   so a population is identified by that ordinal. With --pop-names=first the GENEPOP individuals'
//   names (their colony numbers) name the populations, and those must equal the POPDATA values.
// - markers: STRUCTURE without a locus-name row gives L1 ... L9 in column order, GENEPOP the
//   names of its locus list, in the same order.
// - alleles: the published GENEPOP file codes each allele by its rank among the marker's allele
//   sizes (01 = the shortest), STRUCTURE writes the sizes. Recoding the STRUCTURE sizes by rank
//   must give the GENEPOP codes, allele for allele, in the order written.
// - individuals: GENEPOP names them by colony number (renamed 1, 1_2, ...), so individuals are
//   compared as a multiset of (population, marker, genotype) triples.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "convert/convert_test_support.h"

namespace ostrel::convert::testing {
namespace {

using Triple = std::tuple<std::string, std::string, std::string, std::string>;

std::map<std::string, std::string> populationOrdinals(const std::vector<DataLine>& lines) {
  std::map<std::string, std::string> ordinals;
  for (const DataLine& line : lines) ordinals.try_emplace(line.population, std::to_string(ordinals.size() + 1));
  return ordinals;
}

// Each allele replaced by its two-digit rank among the marker's distinct alleles, sorted by size.
std::vector<DataLine> rankCoded(std::vector<DataLine> lines) {
  std::map<std::string, std::set<int>> sizes;
  for (const DataLine& line : lines) {
    sizes[line.marker].insert(std::stoi(line.first));
    sizes[line.marker].insert(std::stoi(line.second));
  }
  const auto rank = [&](const std::string& marker, const std::string& allele) {
    const std::set<int>& all = sizes[marker];
    const auto position = std::distance(all.begin(), all.find(std::stoi(allele))) + 1;
    std::string code = position < 10 ? "0" : "";
    code += std::to_string(position);
    return code;
  };
  for (DataLine& line : lines) {
    line.first = rank(line.marker, line.first);
    line.second = rank(line.marker, line.second);
  }
  return lines;
}

std::vector<DataLine> withLocusNames(std::vector<DataLine> lines, const std::vector<std::string>& loci) {
  for (DataLine& line : lines) line.marker = loci.at(std::stoul(line.marker.substr(1)) - 1);
  return lines;
}

// (population key, marker, allele1, allele2), sorted, so equal multisets compare equal.
std::vector<Triple> triples(const std::vector<DataLine>& lines, bool byOrdinal) {
  const std::map<std::string, std::string> ordinals = populationOrdinals(lines);
  std::vector<Triple> result;
  for (const DataLine& line : lines) {
    result.emplace_back(byOrdinal ? ordinals.at(line.population) : line.population, line.marker, line.first,
                        line.second);
  }
  std::sort(result.begin(), result.end());
  return result;
}

std::size_t distinctIndividuals(const std::vector<DataLine>& lines) {
  std::set<std::string> names;
  for (const DataLine& line : lines) names.insert(line.individual);
  return names.size();
}

std::size_t distinctPopulations(const std::vector<DataLine>& lines) { return populationOrdinals(lines).size(); }

std::vector<DataLine> converted(const std::vector<std::string>& args) {
  const ProgramRun result = convert(args);
  EXPECT_EQ(result.exitStatus, 0) << result.errors;
  const ostrel::testing::DataFileLines lines = splitDataFile(result.console);
  EXPECT_EQ(lines.shortLines, 0) << "lines ostrel would pass over";
  return lines.data;
}

struct DataSet {
  std::string label;
  fs::path genepop;
  fs::path structure;
  std::vector<std::string> loci;
  std::size_t individuals;
  std::size_t populations;
  std::size_t genotypes;

  friend void PrintTo(const DataSet& c, std::ostream* os) { *os << c.label; }
};

class ConvertCrossFormat : public ::testing::TestWithParam<DataSet> {
 protected:
  void SetUp() override {
    if (!fs::exists(GetParam().genepop) || !fs::exists(GetParam().structure)) {
      GTEST_SKIP() << "data set not present: " << GetParam().genepop.parent_path();
    }
  }
};

TEST_P(ConvertCrossFormat, BothFormatsGiveTheCountsOfTheDataSet) {
  const DataSet& data = GetParam();
  for (const std::vector<DataLine>& lines :
       {converted({data.genepop.string()}), converted({"--popflag", data.structure.string()})}) {
    EXPECT_EQ(distinctIndividuals(lines), data.individuals);
    EXPECT_EQ(distinctPopulations(lines), data.populations);
    EXPECT_EQ(lines.size(), data.genotypes);
  }
}

TEST_P(ConvertCrossFormat, BothFormatsGiveTheSameGenotypesPerPopulationAndMarker) {
  const DataSet& data = GetParam();
  const std::vector<DataLine> fromGenepop = converted({data.genepop.string()});
  const std::vector<DataLine> fromStructure =
      withLocusNames(rankCoded(converted({"--popflag", data.structure.string()})), data.loci);
  EXPECT_EQ(triples(fromGenepop, true), triples(fromStructure, true));

  // Named after their first individual, the GENEPOP populations carry the STRUCTURE POPDATA names.
  const std::vector<DataLine> namedByFirst = converted({"--pop-names=first", data.genepop.string()});
  EXPECT_EQ(triples(namedByFirst, false), triples(fromStructure, false));
}

INSTANTIATE_TEST_SUITE_P(DataSets, ConvertCrossFormat,
                         ::testing::Values(
                             // Three colonies, colony 2 split into two STRUCTURE blocks, a missing, a half-missing and
                             // an untyped individual (left out: 9 read, 8 written).
                             DataSet{"cats_small",
                                     fixturePath("cats_small.gen"),
                                     fixturePath("cats_small.str"),
                                     {"locA", "locB", "locC"},
                                     8,
                                     3,
                                     21},
                             DataSet{"nancycats",
                                     sharedFormatsDir() / "nancycats.gen",
                                     sharedFormatsDir() / "nancycats.str",
                                     {"fca8", "fca23", "fca43", "fca45", "fca77", "fca78", "fca90", "fca96", "fca37"},
                                     237,
                                     17,
                                     2083}),
                         [](const ::testing::TestParamInfo<DataSet>& test) { return test.param.label; });

// The STRUCTURE file and ostrel's own copy of nancycats name the same cats (N215, ...), so here
// whole genotypes of individuals can be compared. Allele codes agree as numbers: the ostrel copy
// writes 091 where the STRUCTURE file writes 91.
TEST(ConvertNancycats, StructureConversionMatchesTheOstrelDataFile) {
  const fs::path structure = sharedFormatsDir() / "nancycats.str";
  const fs::path ostrelFile = ostrel::testing::sharedDataPath() / "nancycats.txt";
  if (!fs::exists(structure) || !fs::exists(ostrelFile)) GTEST_SKIP() << "shared data not present";

  const std::vector<std::string> loci{"fca8", "fca23", "fca43", "fca45", "fca77", "fca78", "fca90", "fca96", "fca37"};
  const auto keyed = [](const std::vector<DataLine>& lines) {
    const std::map<std::string, std::string> ordinals = populationOrdinals(lines);
    std::vector<std::tuple<std::string, std::string, std::string, int, int>> result;
    for (const DataLine& line : lines) {
      result.emplace_back(line.individual, ordinals.at(line.population), line.marker, std::stoi(line.first),
                          std::stoi(line.second));
    }
    std::sort(result.begin(), result.end());
    return result;
  };
  const std::vector<DataLine> fromStructure = withLocusNames(converted({"--popflag", structure.string()}), loci);
  const std::vector<DataLine> reference = dataLines(readFile(ostrelFile));
  ASSERT_EQ(reference.size(), 2083u);
  EXPECT_EQ(keyed(fromStructure), keyed(reference));
}

// The published GENEPOP file names cats by colony number: 17 names for 237 cats.
TEST(ConvertNancycats, GenepopColonyNamesBecomeUniqueAndTheSummarySaysSo) {
  const fs::path genepop = sharedFormatsDir() / "nancycats.gen";
  if (!fs::exists(genepop)) GTEST_SKIP() << "shared data not present";
  const ProgramRun result = convert({genepop.string()});
  ASSERT_EQ(result.exitStatus, 0) << result.errors;
  EXPECT_NE(result.errors.find("220 individuals renamed for a name already taken (name_2, name_3, ...); 50 genotypes "
                               "missing, not written\n"),
            std::string::npos)
      << result.errors;
  const std::vector<DataLine> lines = dataLines(result.console);
  // The first cat of colony 1 keeps its name; the tenth (the last of colony 1) is 1_10.
  EXPECT_EQ(lines.front().individual, "1");
  EXPECT_EQ(lines.front().marker, "fca23");  // its fca8 is 0000
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const DataLine& l) { return l.individual == "1_10"; }));
  EXPECT_FALSE(std::any_of(lines.begin(), lines.end(), [](const DataLine& l) { return l.individual == "1_11"; }));
}

}  // namespace
}  // namespace ostrel::convert::testing
