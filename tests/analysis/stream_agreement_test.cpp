// The exact stream and the independent streams estimate the same quantities:
// every power of the power tables and every Alpha and Power* of the individual
// table, from two simulations that share no number, differ no more than
// binomial noise allows. With R replications and p the mean of the two
// estimates, sigma = sqrt(2 p (1 - p) / R), and 2/R is added for the
// discreteness of the estimates: at most 1 % of the differences may exceed
// 3 sigma + 2/R and at most 0.05 % may exceed 5 sigma + 2/R.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "analysis/analysis_fixture.h"
#include "run/run_driver.h"
#include "run/run_parameters.h"
#include "support/test_files.h"

namespace ostrel {
namespace {

namespace fs = std::filesystem;

struct Estimates {
  std::vector<double> values;  // power cells, then Alpha and Power* of every row, in report order
};

Estimates runWith(const fs::path& data, RandomStreams streams, std::int32_t generations, std::int32_t replications,
                  std::int32_t threads) {
  analysis_test::Captured captured;
  RunParameters params;
  params.inputFile = std::fopen(data.c_str(), "r");  // the loader closes it
  params.answers.generationClasses = generations;
  params.answers.replications = replications;
  params.answers.streams = streams;
  params.tuning.threads = threads;
  const OutputChannels out = captured.channels();
  params.outputFile = out.report;
  RunRecords run;
  run.keepIndividualRows = true;
  loadRun(params, out, run);
  EXPECT_FALSE(writeRunReport(params, out, run).has_value());
  Estimates estimates;
  for (std::int32_t p = 0; p < run.data.nPopulations; ++p) {
    for (std::int32_t q = 0; q < run.data.nPopulations; ++q) {
      if (q == p) continue;
      for (std::int32_t k = 0; k < run.power.generationClasses; ++k)
        estimates.values.push_back(powerAt(run.power, p, q, k));
    }
  }
  for (const IndividualResult& result : run.individualRows) {
    estimates.values.push_back(result.row.tailFraction);
    estimates.values.push_back(result.row.power);
  }
  return estimates;
}

// Four populations of 30 at 25 markers of 3 to 10 alleles, each population
// leaning to alleles of its own, a few genotypes missing: enough markers that
// the log ratios are nearly continuous. With two or three markers they take a
// handful of values, and a power read at a critical value on one of those
// steps jumps with the step (on the examples' sample by 0.2): no binomial
// rule holds there.
std::string fourPopulations() {
  std::uint32_t state = 19u;
  const auto next = [&state](int bound) {
    state = state * 1103515245u + 12345u;
    return static_cast<int>((state >> 16) % static_cast<std::uint32_t>(bound));
  };
  std::string text;
  for (int p = 0; p < 4; ++p) {
    for (int i = 0; i < 30; ++i) {
      for (int m = 0; m < 25; ++m) {
        if (next(20) == 0) continue;
        const int k = 3 + m % 8;
        const auto allele = [&] { return 100 + (next(2) == 0 ? next(k) : (p * 3 + m) % k); };
        const int first = allele();
        const int second = allele();
        char line[64];
        std::snprintf(line, sizeof line, "i%d_%d pop%d m%d %d %d\n", p, i, p, m, first, second);
        text += line;
      }
    }
  }
  return text;
}

fs::path fourPopulationsFile() {
  static const fs::path path = [] {
    const fs::path file = fs::temp_directory_path() / ("ostrel_agreement_" + std::to_string(getpid()) + ".txt");
    testing::writeFile(file, fourPopulations());
    return file;
  }();
  return path;
}

struct AgreementRow {
  const char* name;
  fs::path data;  // empty: made by the test (fourPopulations) or absent from the shared folder
  std::int32_t generations;
  std::int32_t replications;
};

void PrintTo(const AgreementRow& row, std::ostream* out) { *out << row.name; }

class StreamAgreement : public ::testing::TestWithParam<AgreementRow> {};

TEST_P(StreamAgreement, ExactAndIndependentDifferOnlyByMonteCarloNoise) {
#ifdef OSTREL_SANITIZED
  GTEST_SKIP() << "release only: many replications are too slow without optimisation";
#endif

  const AgreementRow& row = GetParam();
  const fs::path data = std::string(row.name) == "fourPopulations" ? fourPopulationsFile() : row.data;
  if (data.empty() || !fs::is_regular_file(data)) GTEST_SKIP() << row.name << ": no data";
  const Estimates exact = runWith(data, RandomStreams::kExact, row.generations, row.replications, 2);
  const Estimates independent = runWith(data, RandomStreams::kIndependent, row.generations, row.replications, 2);
  ASSERT_EQ(exact.values.size(), independent.values.size());
  ASSERT_FALSE(exact.values.empty());

  const double r = row.replications;
  std::size_t beyond3 = 0;
  std::size_t beyond5 = 0;
  double largest = 0.0;  // in units of sigma beyond the discreteness allowance
  for (std::size_t v = 0; v < exact.values.size(); ++v) {
    const double mean = (exact.values[v] + independent.values[v]) / 2;
    const double sigma = std::sqrt(2 * mean * (1 - mean) / r);
    const double difference = std::fabs(exact.values[v] - independent.values[v]);
    if (difference > 3 * sigma + 2 / r) ++beyond3;
    if (difference > 5 * sigma + 2 / r) ++beyond5;
    if (sigma > 0) largest = std::max(largest, (difference - 2 / r) / sigma);
  }
  const double n = static_cast<double>(exact.values.size());
  const double fraction3 = static_cast<double>(beyond3) / n;
  const double fraction5 = static_cast<double>(beyond5) / n;
  std::printf(
      "[ agreement ] %s: %zu estimates; beyond 3 sigma + 2/R: %zu (%.3f %%); beyond 5 sigma + 2/R: %zu "
      "(%.3f %%); largest %.2f sigma\n",
      row.name, exact.values.size(), beyond3, 100 * fraction3, beyond5, 100 * fraction5, largest);
  RecordProperty("estimates", static_cast<int>(exact.values.size()));
  RecordProperty("beyond3sigma", static_cast<int>(beyond3));
  RecordProperty("beyond5sigma", static_cast<int>(beyond5));
  EXPECT_LE(fraction3, 0.01);
  EXPECT_LE(fraction5, 0.0005);
}

fs::path sharedFile(const char* name) {
  const fs::path shared = testing::sharedDataDir();
  return shared.empty() ? fs::path() : shared / name;
}

INSTANTIATE_TEST_SUITE_P(Rows, StreamAgreement,
                         ::testing::Values(AgreementRow{"fourPopulations", fs::path(), 3, 1000},
                                           AgreementRow{"microbov", sharedFile("microbov.txt"), 3, 1000}),
                         [](const ::testing::TestParamInfo<AgreementRow>& test) {
                           return std::string(test.param.name);
                         });

}  // namespace
}  // namespace ostrel
