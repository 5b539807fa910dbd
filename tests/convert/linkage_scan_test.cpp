// Linkage between neighbouring SNPs as ostrel-convert measures it: r^2 within populations against
// sums worked by hand, the window of neighbours, the note on the shared SNP sets (heavy linkage in
// the 1000 Genomes stretch, none to measure among the RADseq loci), and the printed bcftools
// command run on a fixture, which must remove the linkage it reported.

#include "convert/linkage_scan.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "convert/convert_test_support.h"

namespace ostrel::convert::testing {
namespace {

using Dosages = std::vector<std::int8_t>;

// Two populations of six. Centred on its own mean, population A gives Sxy = 2, Sxx = 4, Syy = 2;
// B (y's mean 4/3) Sxy = 3, Sxx = 4, Syy = 10/3. Pooled: r^2 = 5^2 / (8 * 16/3) = 75/128.
TEST(LinkageR2, WithinPopulationsMatchesTheSumsWorkedByHand) {
  const Dosages x{0, 1, 2, 0, 1, 2, 0, 0, 1, 1, 2, 2};
  const Dosages y{0, 1, 2, 1, 1, 1, 0, 1, 1, 2, 2, 2};
  const std::vector<std::size_t> population{0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1};
  EXPECT_DOUBLE_EQ(withinPopulationR2(x, y, population, 2), 75.0 / 128.0);
  EXPECT_DOUBLE_EQ(withinPopulationR2(y, x, population, 2), 75.0 / 128.0);

  // A sample missing at either SNP leaves both sums, however extreme its other dosage.
  Dosages xMissing = x;
  Dosages yMissing = y;
  xMissing.push_back(kNoDosage);
  yMissing.push_back(2);
  xMissing.push_back(2);
  yMissing.push_back(kNoDosage);
  std::vector<std::size_t> more = population;
  more.push_back(0);
  more.push_back(1);
  EXPECT_DOUBLE_EQ(withinPopulationR2(xMissing, yMissing, more, 2), 75.0 / 128.0);
}

// Frequencies that differ between populations make the SNPs correlated over all samples
// (r^2 = 2^2 / (4 * 4) = 0.25 over all eight), but within each population they are independent.
TEST(LinkageR2, DifferencesBetweenPopulationsDoNotPassForLinkage) {
  const Dosages x{0, 0, 1, 1, 2, 2, 1, 1};
  const Dosages y{0, 1, 0, 1, 2, 1, 2, 1};
  EXPECT_DOUBLE_EQ(withinPopulationR2(x, y, {0, 0, 0, 0, 1, 1, 1, 1}, 2, 0), 0.0);
  EXPECT_DOUBLE_EQ(withinPopulationR2(x, y, {0, 0, 0, 0, 0, 0, 0, 0}, 1, 0), 0.25);
}

TEST(LinkageR2, UndefinedWithoutVariationOrEnoughSamples) {
  const std::vector<std::size_t> one(12, 0);
  const Dosages varying{0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2};
  EXPECT_LT(withinPopulationR2(varying, Dosages(12, 1), one, 1), 0);  // y does not vary
  EXPECT_DOUBLE_EQ(withinPopulationR2(varying, varying, one, 1), 1.0);
  // Nine samples typed at both: fewer than the ten a pair needs.
  Dosages gaps = varying;
  gaps[0] = gaps[1] = gaps[2] = kNoDosage;
  EXPECT_LT(withinPopulationR2(varying, gaps, one, 1), 0);
  // A population of one sample has no variation within it, and adds none.
  EXPECT_LT(withinPopulationR2(varying, varying, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 12, 0), 0);
}

// The sums sample by sample, each into its population's: r^2 computed the plain way.
double plainR2(const Dosages& first, const Dosages& second, const std::vector<std::size_t>& population,
               std::size_t populations, std::size_t minSamples) {
  struct Sums {
    std::int64_t n = 0, x = 0, y = 0, xx = 0, yy = 0, xy = 0;
  };
  std::vector<Sums> sums(populations);
  for (std::size_t k = 0; k < first.size(); ++k) {
    if (first[k] < 0 || second[k] < 0) continue;
    Sums& s = sums[population[k]];
    ++s.n;
    s.x += first[k];
    s.y += second[k];
    s.xx += first[k] * first[k];
    s.yy += second[k] * second[k];
    s.xy += first[k] * second[k];
  }
  double sxy = 0;
  double sxx = 0;
  double syy = 0;
  std::int64_t shared = 0;
  for (const Sums& s : sums) {
    if (s.n < 2) continue;
    shared += s.n;
    const auto n = static_cast<double>(s.n);
    sxy += static_cast<double>(s.n * s.xy - s.x * s.y) / n;
    sxx += static_cast<double>(s.n * s.xx - s.x * s.x) / n;
    syy += static_cast<double>(s.n * s.yy - s.y * s.y) / n;
  }
  if (shared < static_cast<std::int64_t>(minSamples) || sxx <= 0 || syy <= 0) return -1;
  return sxy * sxy / (sxx * syy);
}

// Samples of many populations interleaved, some missing at either SNP, in groups of sizes around
// the vector widths: the grouped sums give exactly the plain sums' r^2, bit for bit.
TEST(LinkageR2, GroupedSumsEqualThePlainSumsBitForBit) {
  std::mt19937 random(11);
  for (const std::size_t samples : {1u, 13u, 64u, 250u, 2504u}) {
    for (const std::size_t populations : {1u, 3u, 26u}) {
      std::vector<std::size_t> population(samples);
      for (std::size_t& p : population) p = random() % populations;
      for (int trial = 0; trial < 5; ++trial) {
        Dosages x(samples);
        Dosages y(samples);
        for (std::size_t k = 0; k < samples; ++k) {
          x[k] = random() % 20 == 0 ? kNoDosage : static_cast<std::int8_t>(random() % 3);
          // y follows x half the time, so the pairs span weak to strong linkage.
          y[k] = random() % 25 == 0 ? kNoDosage : (random() % 2 == 0 ? x[k] : static_cast<std::int8_t>(random() % 3));
        }
        EXPECT_EQ(withinPopulationR2(x, y, population, populations, 0), plainR2(x, y, population, populations, 0))
            << samples << " samples, " << populations << " populations, trial " << trial;
      }
    }
  }
}

// The window: SNPs more than 100 kb apart, on another chromosome, beyond the neighbours counted,
// or rare (minor allele below 5 %) are not paired.
TEST(LinkageScanWindow, PairsOnlyNeighboursOfTheSameChromosomeWithinTheDistance) {
  const std::vector<std::size_t> population(20, 0);
  Dosages common(20, 0);
  for (std::size_t k = 0; k < 20; k += 2) common[k] = 1;  // frequency 0.25
  Dosages rare(20, 0);
  rare[0] = 1;  // frequency 0.025
  LinkageSettings settings;
  settings.neighbours = 2;
  LinkageScan scan(population, 1, settings);
  scan.add("1", 1000, common);
  scan.add("1", 1500, rare);      // not measured
  scan.add("1", 90000, common);   // with 1000: 1 pair
  scan.add("1", 150000, common);  // with 90000 (1000 is beyond 100 kb): 1 pair
  scan.add("1", 160000, common);  // with 90000 and 150000; 1000 is no longer among the last two
  scan.add("2", 160500, common);  // another chromosome: no pair
  const LinkageSummary& summary = scan.summary();
  EXPECT_EQ(summary.snps, 6u);
  EXPECT_EQ(summary.commonSnps, 5u);
  EXPECT_EQ(summary.pairs, 4u);
  EXPECT_EQ(summary.linkedPairs, 4u);
  EXPECT_DOUBLE_EQ(summary.meanR2, 1.0);
}

// The note's lines, from its first to the end of standard error.
std::string linkageLines(const std::string& errors) {
  const std::size_t start = errors.find("ostrel-convert: linkage:");
  return start == std::string::npos ? std::string() : errors.substr(start);
}

// The share of linked pairs that the note states, in per cent.
double statedShare(const std::string& errors) {
  const std::string lines = linkageLines(errors);
  const std::string lead = "ostrel-convert: linkage: ";
  if (lines.rfind(lead, 0) != 0 || lines.find(" % of ") == std::string::npos) return -1;
  return std::stod(lines.substr(lead.size()));
}

class LinkageOfSharedSets : public ::testing::Test {
 protected:
  static fs::path vcfDir(const std::string& set) { return ostrel::testing::sharedDataPath() / "vcf" / set; }
};

TEST_F(LinkageOfSharedSets, ThousandGenomesStretchIsHeavilyLinkedAndGetsThePruneAdvice) {
  const fs::path dir = vcfDir("kg1000-p3-chr1-2504");
  if (!fs::exists(dir)) GTEST_SKIP() << "shared data absent: " << dir;
  TempDir out;
  const fs::path vcf = dir / "kg1000_p3_chr1_11.7Mb.vcf.gz";
  const ProgramRun result =
      convert({vcf.string(), "--popmap", (dir / "popmap.txt").string(), "-o", (out / "kg.txt").string()});
  ASSERT_EQ(result.exitStatus, 0) << result.errors;
  const double share = statedShare(result.errors);
  std::cout << linkageLines(result.errors);
  EXPECT_GT(share, 20.0) << result.errors;
  const std::string lines = linkageLines(result.errors);
  EXPECT_NE(lines.find("  bcftools +prune -m 0.2 -w 100kb " + vcf.string() + " -Oz -o pruned.vcf.gz\n"),
            std::string::npos)
      << lines;
  EXPECT_NE(lines.find("--indep-pairwise 100kb 1 0.2 --out pruned\n"), std::string::npos) << lines;
}

// Each RADseq locus is its own CHROM: no two SNPs share a chromosome, so there is nothing to
// measure and no advice.
TEST_F(LinkageOfSharedSets, UnlinkedRadseqLociGetNoAdvice) {
  const fs::path dir = vcfDir("dicaeum-rad-60");
  if (!fs::exists(dir)) GTEST_SKIP() << "shared data absent: " << dir;
  TempDir out;
  const ProgramRun result = convert({(dir / "dicaeum_filtered85_unlinked.vcf.gz").string(), "--popmap",
                                     (dir / "popmap.txt").string(), "-o", (out / "d.txt").string()});
  ASSERT_EQ(result.exitStatus, 0) << result.errors;
  std::cout << linkageLines(result.errors);
  EXPECT_NE(linkageLines(result.errors).find("ostrel-convert: linkage: no pair of neighbouring SNPs to measure"),
            std::string::npos)
      << result.errors;
  EXPECT_EQ(result.errors.find("bcftools +prune"), std::string::npos) << result.errors;
}

// Forty samples in two populations at 30 SNPs 1 kb apart, in blocks of five: the first SNP of a
// block random, the other four copies of it with one call changed, so that a quarter of the
// neighbouring pairs are linked and pruning leaves one SNP of each block.
std::string linkedFixture() {
  std::string vcf =
      "##fileformat=VCFv4.2\n##contig=<ID=1,length=1000000>\n"
      "##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">\n"
      "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT";
  for (int s = 1; s <= 40; ++s) {
    vcf += "\ts";
    vcf += std::to_string(s);
  }
  vcf += '\n';
  std::uint64_t state = 12345;
  const auto next = [&state] {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<int>((state >> 33) % 2);
  };
  std::vector<int> blockFirst(80);
  for (int snp = 0; snp < 30; ++snp) {
    std::vector<int> alleles(80);
    if (snp % 5 == 0) {
      for (int& allele : alleles) allele = next();
      blockFirst = alleles;
    } else {
      alleles = blockFirst;
      alleles[static_cast<std::size_t>(snp)] ^= 1;
    }
    vcf += "1\t" + std::to_string(1000 * (snp + 1)) + "\tsnp" + std::to_string(snp + 1) + "\tA\tG\t.\tPASS\t.\tGT";
    for (int s = 0; s < 40; ++s) {
      vcf += '\t';
      vcf += static_cast<char>('0' + alleles[static_cast<std::size_t>(2 * s)]);
      vcf += '|';
      vcf += static_cast<char>('0' + alleles[static_cast<std::size_t>(2 * s + 1)]);
    }
    vcf += '\n';
  }
  return vcf;
}

TEST(LinkagePruneCommand, PrintedBcftoolsCommandRunsAndRemovesTheLinkage) {
  TempDir dir;
  writeFile(dir / "linked.vcf", linkedFixture());
  std::string map;
  for (int s = 1; s <= 40; ++s) {
    map += 's';
    map += std::to_string(s);
    map += s <= 20 ? " north\n" : " south\n";
  }
  writeFile(dir / "popmap.txt", map);
  const std::vector<std::string> mapOption{"--popmap", (dir / "popmap.txt").string()};

  const ProgramRun before =
      convert({(dir / "linked.vcf").string(), mapOption[0], mapOption[1], "-o", (dir / "before.txt").string()});
  ASSERT_EQ(before.exitStatus, 0) << before.errors;
  EXPECT_GT(statedShare(before.errors), 20.0) << before.errors;
  const std::string lines = linkageLines(before.errors);
  const std::string lead = "ostrel-convert:   ";
  const std::size_t at = lines.find(lead + "bcftools ");
  ASSERT_NE(at, std::string::npos) << lines;
  const std::size_t start = at + lead.size();
  const std::string command = lines.substr(start, lines.find('\n', start) - start);
  ASSERT_EQ(command.rfind("bcftools +prune -m 0.2 -w 100kb ", 0), 0u) << command;

  const ProgramRun pruned = runCommand({"sh", "-c", command}, dir.path(), "");
  if (pruned.exitStatus == 127) GTEST_SKIP() << "bcftools is not installed (tools/install-deps.sh installs it)";
  ASSERT_EQ(pruned.exitStatus, 0) << command << "\n" << pruned.errors;
  ASSERT_TRUE(fs::exists(dir / "pruned.vcf.gz"));

  const ProgramRun after =
      convert({(dir / "pruned.vcf.gz").string(), mapOption[0], mapOption[1], "-o", (dir / "after.txt").string()});
  ASSERT_EQ(after.exitStatus, 0) << after.errors;
  std::cout << linkageLines(before.errors) << linkageLines(after.errors);
  const std::size_t markersBefore = dataLines(readFile(dir / "before.txt")).size() / 40;
  const std::size_t markersAfter = dataLines(readFile(dir / "after.txt")).size() / 40;
  EXPECT_LT(markersAfter, markersBefore);
  const double shareAfter = statedShare(after.errors);
  EXPECT_GE(shareAfter, 0.0) << after.errors;
  EXPECT_LT(shareAfter, 5.0) << after.errors;
  EXPECT_EQ(after.errors.find("bcftools +prune"), std::string::npos) << after.errors;
}

}  // namespace
}  // namespace ostrel::convert::testing
