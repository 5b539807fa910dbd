// The analytic figures against a long simulation of real data: two French cattle breeds of
// microbov (Aubrac and Salers, 100 animals; 30 microsatellites, 3 generation classes) at
// 100,000 replications of independent streams. Rows whose simulated tail count is at least
// 500 have a Monte-Carlo p-value within about 5 % (one standard error): there the analytic
// p-value must agree within a factor e^0.2 for at least 99 % of them, and every power within
// 0.02 for at least 99 % of the cells and rows. Two breeds rather than fifteen keep the run
// within minutes on two shared cores; the whole set at these replications would take hours
// there. Skipped without the shared data sets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/program_run.h"

namespace ostrel::testing {
namespace {

namespace fs = std::filesystem;

using Record = std::map<std::string, std::string>;

double quantileOf(std::vector<double> values, double level) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  return values[static_cast<std::size_t>(level * static_cast<double>(values.size() - 1) + 0.5)];
}

double shareWithin(const std::vector<double>& errors, double bound) {
  const auto within = std::count_if(errors.begin(), errors.end(), [bound](double e) { return e <= bound; });
  return errors.empty() ? 0.0 : static_cast<double>(within) / static_cast<double>(errors.size());
}

TEST(AnalyticAccuracyShared, MicrobovBreedsAgreeWithAHundredThousandReplications) {
#ifdef OSTREL_SANITIZED
  GTEST_SKIP() << "release only: many replications are too slow without optimisation";
#endif

  if (sharedDataDir().empty()) GTEST_SKIP() << "shared data sets are absent";
  constexpr int kReplications = 100000;
  TempDir work;
  const std::set<std::string> breeds = {"Aubrac", "Salers"};
  std::string subset;
  for (const std::string& line : textLines(readFile(sharedDataDir() / "microbov.txt"))) {
    std::istringstream fields(line);
    std::string individual;
    std::string population;
    if (fields >> individual >> population && breeds.count(population) > 0) subset += line + "\n";
  }
  writeFile(work.path() / "breeds.txt", subset);
  const ProgramRun run =
      runProgram(ostrelExecutable(),
                 {"-g", "2", "-r", std::to_string(kReplications), "--streams", "independent", "--seed", "11", "-t", "2",
                  "-q", "--tables", "out", "-o", "report.txt", "breeds.txt"},
                 work.path(), "");
  ASSERT_EQ(run.exitStatus, 0) << run.errors;

  std::vector<double> lnErrors;
  std::vector<double> powerErrors;
  for (const Record& row : tsvRows(work.path() / "out" / "individuals.tsv")) {
    powerErrors.push_back(std::fabs(std::stod(row.at("power_analytic")) - std::stod(row.at("power"))));
    const double count = std::round(std::stod(row.at("alpha")) * kReplications);
    if (count < 500) continue;
    lnErrors.push_back(std::fabs(std::log(std::stod(row.at("p_analytic")) / std::stod(row.at("p_value")))));
  }
  std::size_t cells = 0;
  for (const Record& cell : tsvRows(work.path() / "out" / "power.tsv")) {
    if (cell.at("shared_markers") == "0") continue;
    ++cells;
    powerErrors.push_back(std::fabs(std::stod(cell.at("power_analytic")) - std::stod(cell.at("power"))));
  }
  ASSERT_GT(lnErrors.size(), 50U);
  std::printf(
      "[ microbov breeds ] %zu rows with a tail count >= 500: |ln(p_analytic/p_mc)| median %.4f, "
      "99th percentile %.4f, %.2f %% within 0.2\n"
      "[ microbov breeds ] %zu powers (%zu cells and the rows): |power_analytic - power| median %.4f, "
      "99th percentile %.4f, %.2f %% within 0.02\n",
      lnErrors.size(), quantileOf(lnErrors, 0.5), quantileOf(lnErrors, 0.99), 100.0 * shareWithin(lnErrors, 0.2),
      powerErrors.size(), cells, quantileOf(powerErrors, 0.5), quantileOf(powerErrors, 0.99),
      100.0 * shareWithin(powerErrors, 0.02));
  EXPECT_GE(shareWithin(lnErrors, 0.2), 0.99);
  EXPECT_GE(shareWithin(powerErrors, 0.02), 0.99);
}

}  // namespace
}  // namespace ostrel::testing
