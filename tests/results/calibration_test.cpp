// The residents' calibration: its binomial band, and the model's check of itself on planted
// truth (unlinked markers in Hardy-Weinberg proportions must pass; the same markers each
// repeated, perfectly linked, must fail) and on the shared real sets (the linked 1000 Genomes
// stretch fails, microbov passes).
#include "results/calibration.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <random>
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

TEST(BinomialShareBand, CentralBandOfAFivePercentShare) {
  // Worked out apart by summing the binomial probabilities exactly.
  struct Case {
    std::int32_t n;
    double low;
    double high;
  };
  const Case cases[] = {{0, 0.0, 1.0},   {1, 0.0, 1.0},    {2, 0.0, 1.0},       {10, 0.0, 0.4},
                        {50, 0.0, 0.18}, {100, 0.0, 0.13}, {1000, 0.029, 0.074}};
  for (const Case& c : cases) {
    const ShareBand band = binomialShareBand(c.n, 0.05, 0.999);
    EXPECT_DOUBLE_EQ(band.low, c.low) << c.n;
    EXPECT_DOUBLE_EQ(band.high, c.high) << c.n;
  }
}

// Populations drawn from their own allele frequencies in Hardy-Weinberg proportions at
// unlinked SNPs; with `copies` > 1 every SNP is written that many times under other names,
// the tightest linkage there is.
std::string hweData(int populations, int members, int snps, int copies, std::uint64_t seed) {
  std::mt19937_64 random(seed);
  std::uniform_real_distribution<double> uniform(0.0, 1.0);
  std::normal_distribution<double> drift(0.0, 0.08);
  std::vector<double> ancestral(static_cast<std::size_t>(snps));
  for (double& p : ancestral) p = 0.1 + 0.8 * uniform(random);
  std::ostringstream text;
  for (int g = 0; g < populations; ++g) {
    std::vector<double> frequency(ancestral);
    for (double& p : frequency) p = std::clamp(p + drift(random), 0.03, 0.97);
    for (int i = 0; i < members; ++i) {
      for (int m = 0; m < snps; ++m) {
        const int a = uniform(random) < frequency[static_cast<std::size_t>(m)] ? 1 : 2;
        const int b = uniform(random) < frequency[static_cast<std::size_t>(m)] ? 1 : 2;
        for (int c = 0; c < copies; ++c) {
          text << "p" << g << "i" << i << " pop" << g << " s" << m << "c" << c << " " << a << " " << b << "\n";
        }
      }
    }
  }
  return text.str();
}

struct Calibrated {
  testing::ProgramRun run;
  std::vector<std::map<std::string, std::string>> rows;  // calibration.tsv by column name
};

Calibrated calibrate(const fs::path& work, const fs::path& data, const std::vector<std::string>& extra = {}) {
  std::vector<std::string> arguments = {"-q", "--method", "analytic", "--tables", "t"};
  arguments.insert(arguments.end(), extra.begin(), extra.end());
  arguments.push_back(data.string());
  Calibrated out{testing::runProgram(testing::ostrelExecutable(), arguments, work, ""), {}};
  if (out.run.exitStatus == 0) out.rows = testing::tsvRows(work / "t" / "calibration.tsv");
  return out;
}

// The planted truth of the model: no warning, the shares within their band, the variance ratio
// near 1; and the shares agree with the p-values of individuals.tsv counted apart.
TEST(ResidentsCalibration, UnlinkedMarkersInHardyWeinbergProportionsFitTheModel) {
  TempDir work;
  testing::writeFile(work.path() / "hwe.txt", hweData(4, 60, 150, 1, 7));
  const Calibrated result = calibrate(work.path(), work.path() / "hwe.txt");
  ASSERT_EQ(result.run.exitStatus, 0) << result.run.errors;
  EXPECT_EQ(result.run.errors, "");
  ASSERT_EQ(result.rows.size(), 4u);
  std::map<std::string, std::pair<int, int>> counted;  // population: tests, above 0.95
  for (const auto& row : testing::tsvRows(work.path() / "t" / "individuals.tsv")) {
    auto& [tests, above] = counted[row.at("sample")];
    ++tests;
    above += std::stod(row.at("p_analytic")) > 0.95 ? 1 : 0;
  }
  for (const auto& row : result.rows) {
    const double shareAbove = std::stod(row.at("share_above_0.95"));
    const double ratio = std::stod(row.at("variance_ratio"));
    std::printf("HWE %s: below 0.05 %s, above 0.95 %.4f, variance ratio %.3f\n", row.at("population").c_str(),
                row.at("share_below_0.05").c_str(), shareAbove, ratio);
    EXPECT_EQ(row.at("misfit"), "FALSE");
    EXPECT_LE(shareAbove, std::stod(row.at("band_high")));
    EXPECT_LE(std::stod(row.at("share_below_0.05")), std::stod(row.at("band_high")));
    EXPECT_NEAR(ratio, 1.0, 0.25);
    const auto& [tests, above] = counted.at(row.at("population"));
    EXPECT_EQ(std::stoi(row.at("tests")), tests);
    EXPECT_DOUBLE_EQ(shareAbove, static_cast<double>(above) / tests);
  }
}

TEST(ResidentsCalibration, PerfectlyLinkedMarkersAreWarnedAbout) {
  TempDir work;
  testing::writeFile(work.path() / "linked.txt", hweData(2, 60, 40, 6, 7));
  const Calibrated result = calibrate(work.path(), work.path() / "linked.txt");
  ASSERT_EQ(result.run.exitStatus, 0) << result.run.errors;
  ASSERT_EQ(result.rows.size(), 2u);
  for (const auto& row : result.rows) {
    std::printf("linked %s: above 0.95 %s, variance ratio %s\n", row.at("population").c_str(),
                row.at("share_above_0.95").c_str(), row.at("variance_ratio").c_str());
    EXPECT_EQ(row.at("misfit"), "TRUE");
    EXPECT_GT(std::stod(row.at("variance_ratio")), 3.0);
  }
  // Two populations: a line each, in the words of the page.
  const std::vector<std::string> lines = textLines(result.run.errors);
  ASSERT_EQ(lines.size(), 2u) << result.run.errors;
  for (const std::string& line : lines) {
    EXPECT_EQ(line.rfind("ostrel: warning: the members of pop", 0), 0u) << line;
    EXPECT_NE(line.find("vary more than the model allows ("), std::string::npos) << line;
    EXPECT_NE(line.find("% of tests above p = 0.95, expected 5 %): markers may be linked or the population "
                        "structured; its calls are not reliable"),
              std::string::npos)
        << line;
  }
  EXPECT_TRUE(fs::exists(work.path() / "t" / "individual_summary.tsv"));
}

// A population's name may hold any byte but a blank: the warning shows a control byte as the
// tables do, so that ESC reaches the terminal as text, not as a command.
TEST(ResidentsCalibration, TheWarningShowsControlBytesOfNamesEscaped) {
  TempDir work;
  std::string data = hweData(2, 60, 40, 6, 7);
  for (std::size_t at = data.find(" pop"); at != std::string::npos; at = data.find(" pop", at + 1)) {
    data.replace(at, 4, " p\x1b[2Jop");
  }
  testing::writeFile(work.path() / "linked.txt", data);
  const Calibrated result = calibrate(work.path(), work.path() / "linked.txt");
  ASSERT_EQ(result.run.exitStatus, 0) << result.run.errors;
  EXPECT_EQ(result.run.errors.find('\x1b'), std::string::npos) << result.run.errors;
  const std::vector<std::string> lines = textLines(result.run.errors);
  ASSERT_EQ(lines.size(), 2u) << result.run.errors;
  for (const std::string& line : lines) {
    EXPECT_EQ(line.rfind("ostrel: warning: the members of p\\x1b[2Jop", 0), 0u) << line;
  }
}

TEST(ResidentsCalibrationShared, TheLinkedThousandGenomesStretchFailsAndMicrobovPasses) {
  const fs::path shared = testing::sharedDataDir();
  if (shared.empty()) GTEST_SKIP() << "shared data sets are absent";
  TempDir work;
  const fs::path kg = shared / "vcf" / "kg1000-p3-chr1-2504";
  const testing::ProgramRun converted = testing::runProgram(
      testing::convertExecutable(),
      {(kg / "kg1000_p3_chr1_11.7Mb.vcf.gz").string(), "--popmap", (kg / "popmap.txt").string(), "-o", "kg.txt"},
      work.path(), "");
  ASSERT_EQ(converted.exitStatus, 0) << converted.errors;
  const Calibrated stretch = calibrate(work.path(), work.path() / "kg.txt");
  ASSERT_EQ(stretch.run.exitStatus, 0) << stretch.run.errors;
  ASSERT_EQ(stretch.rows.size(), 26u);
  double lowest = 1.0;
  for (const auto& row : stretch.rows) {
    EXPECT_EQ(row.at("misfit"), "TRUE") << row.at("population");
    lowest = std::min(lowest, std::stod(row.at("share_above_0.95")));
  }
  std::printf("1000 Genomes stretch: lowest share above 0.95 %.3f\n%s", lowest, stretch.run.errors.c_str());
  // Every population at once: one line names them all.
  ASSERT_EQ(textLines(stretch.run.errors).size(), 1u) << stretch.run.errors;
  EXPECT_NE(stretch.run.errors.find("ostrel: warning: the members of 26 of 26 populations vary more than the model "
                                    "allows (GBR "),
            std::string::npos)
      << stretch.run.errors;
  EXPECT_NE(stretch.run.errors.find("PEL "), std::string::npos);

  fs::create_directory(work.path() / "mb");
  const Calibrated microbov = calibrate(work.path() / "mb", shared / "microbov.txt", {"-g", "2"});
  ASSERT_EQ(microbov.run.exitStatus, 0) << microbov.run.errors;
  EXPECT_EQ(microbov.run.errors, "");
  ASSERT_EQ(microbov.rows.size(), 45u);
  for (const auto& row : microbov.rows) EXPECT_EQ(row.at("misfit"), "FALSE") << row.at("population");
}

}  // namespace
}  // namespace ostrel
