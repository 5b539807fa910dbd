// The analytic figures of a whole run against the run's own simulation at many
// replications: every row's p-value against the simulated tail fraction, every
// power against the simulated power, on generated data sets small enough for
// exact enumeration and large enough for the saddlepoint. The figures do not
// depend on the thread count, and the method column says which way each was found.
#include "analysis/analytic_figures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "analytic/ratio_laws.h"
#include "analytic/tail_distribution.h"
#include "results/derived_results.h"
#include "results/html_page.h"
#include "results/results_fixture.h"
#include "support/test_files.h"

namespace ostrel {
namespace {

using testing::TempDir;

// Populations whose allele frequencies drift apart from a common pool; about 3 % of the
// genotypes missing. The same arguments give the same bytes.
std::string driftedData(std::int32_t populations, std::int32_t members, std::int32_t markers, std::int32_t alleles,
                        std::uint32_t seed) {
  std::uint64_t state = seed;
  const auto uniform = [&state]() {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(state >> 11) / 9007199254740992.0;
  };
  std::vector<double> frequencies(static_cast<std::size_t>(populations * markers * alleles));
  for (std::int32_t m = 0; m < markers; ++m) {
    std::vector<double> pool(static_cast<std::size_t>(alleles));
    for (double& weight : pool) weight = 0.2 + uniform();
    for (std::int32_t p = 0; p < populations; ++p) {
      double total = 0.0;
      for (std::int32_t a = 0; a < alleles; ++a) {
        double& f = frequencies[static_cast<std::size_t>((p * markers + m) * alleles + a)];
        f = pool[static_cast<std::size_t>(a)] * (0.4 + 1.2 * uniform());
        total += f;
      }
      for (std::int32_t a = 0; a < alleles; ++a)
        frequencies[static_cast<std::size_t>((p * markers + m) * alleles + a)] /= total;
    }
  }
  const auto draw = [&](std::int32_t p, std::int32_t m) {
    double u = uniform();
    for (std::int32_t a = 0; a + 1 < alleles; ++a) {
      u -= frequencies[static_cast<std::size_t>((p * markers + m) * alleles + a)];
      if (u < 0.0) return 100 + a;
    }
    return 100 + alleles - 1;
  };
  std::string text;
  for (std::int32_t p = 0; p < populations; ++p) {
    for (std::int32_t i = 0; i < members; ++i) {
      for (std::int32_t m = 0; m < markers; ++m) {
        if (uniform() < 0.03) continue;
        const int a = draw(p, m);
        const int b = draw(p, m);
        // One formatted line: a chain of string temporaries here sets off a false -Wrestrict in GCC 12.
        char line[96];
        std::snprintf(line, sizeof line, "p%di%d pop%d M%d %d %d\n", p, i, p, m, a, b);
        text += line;
      }
    }
  }
  return text;
}

double quantileOf(std::vector<double> values, double level) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  const auto at = static_cast<std::size_t>(level * static_cast<double>(values.size() - 1) + 0.5);
  return values[at];
}

struct AccuracyCase {
  const char* name;
  std::int32_t markers;
  std::int32_t alleles;
  TailMethod method;      // how every test of the set is found
  double lnTolerance;     // |ln(p_analytic / alpha)| beyond the simulation's own 5 standard errors
  double powerTolerance;  // |power_analytic - power|, every cell and row
};

class AnalyticAccuracy : public ::testing::TestWithParam<AccuracyCase> {};

// 10,000 replications of the exact stream: a row whose simulated tail count is n has a
// standard error of about 1 / sqrt(n) in ln alpha; rows with n >= 100 are compared.
TEST_P(AnalyticAccuracy, AgreesWithTheSimulationOfTheSameRun) {
#ifdef OSTREL_SANITIZED
  GTEST_SKIP() << "release only: many replications are too slow without optimisation";
#endif

  const AccuracyCase& c = GetParam();
  constexpr std::int32_t kReplications = 10000;
  TempDir work;
  const auto file = work.path() / "drifted.txt";
  testing::writeFile(file, driftedData(3, 14, c.markers, c.alleles, 7));
  const auto run = results_test::wholeRun(file, 2, kReplications, 0.05);
  DerivedResults derived;
  ASSERT_EQ(deriveResults(run->input(), derived), std::nullopt);
  const AnalyticFigures figures = results_test::analyticFiguresOn(run->input(), 1);
  const AnalyticFigures threaded = results_test::analyticFiguresOn(run->input(), 3);

  std::vector<double> lnErrors;
  std::vector<double> powerErrors;
  std::size_t compared = 0;
  for (std::size_t n = 0; n < figures.rows.size(); ++n) {
    const AnalyticRowFigures& row = figures.rows[n];
    EXPECT_EQ(row.pValue, threaded.rows[n].pValue);
    EXPECT_EQ(row.power, threaded.rows[n].power);
    EXPECT_EQ(row.method, c.method) << "row " << n;
    // The library's own entry point on the laws of this row's test gives the same numbers: the
    // p-value bit for bit; the power bit for bit where it is exact, and else up to where the
    // saddlepoint searches stop, since the table's start from the roots of the member's whole
    // block and the entry point's from the normal approximation.
    const IndividualTest& test = run->records.individualRows[n].test;
    const TestLaws laws = individualTestLaws(run->records.data, run->records.counts, test.individual, test.sample,
                                             test.source, test.generationClass);
    const AnalyticTest direct =
        analyticTest(laws.null, laws.alternative, run->records.individualRows[n].row.observedRatio, 20);
    EXPECT_EQ(row.pValue, direct.alpha.lower) << "row " << n;
    if (direct.power.method == TailMethod::kExact) {
      EXPECT_EQ(row.power, direct.power.lower) << "row " << n;
    } else {
      // Either search stops within 1e-12 or so of its t, which moves the smaller tail by 1e-8 at most.
      const double smaller = std::min(direct.power.lower, direct.power.upper);
      EXPECT_NEAR(row.power, direct.power.lower, 1e-7 * smaller) << "row " << n;
    }
    const double simulatedPower = run->records.individualRows[n].row.power;
    powerErrors.push_back(std::fabs(row.power - simulatedPower));
    EXPECT_LE(powerErrors.back(), c.powerTolerance) << "row " << n;
    const std::int64_t count = derived.figures[n].count;
    if (count < 100) continue;
    ++compared;
    const double alpha = static_cast<double>(count) / kReplications;
    const double lnError = std::fabs(std::log(row.pValue / alpha));
    lnErrors.push_back(lnError);
    EXPECT_LE(lnError, 5.0 * std::sqrt((1.0 - alpha) / static_cast<double>(count)) + c.lnTolerance)
        << "row " << n << ": analytic " << row.pValue << ", simulated " << alpha;
  }
  const PowerMatrix& power = run->records.power;
  for (std::int32_t k = 0; k < 2; ++k) {
    for (std::int32_t p = 0; p < 3; ++p) {
      for (std::int32_t q = 0; q < 3; ++q) {
        if (p == q) continue;
        const AnalyticPowerCell& cell = figures.cells[powerCell(power, p, q, k)];
        EXPECT_EQ(cell.power, threaded.cells[powerCell(power, p, q, k)].power);
        EXPECT_EQ(cell.method, c.method);
        powerErrors.push_back(std::fabs(cell.power - powerAt(power, p, q, k)));
        EXPECT_LE(powerErrors.back(), c.powerTolerance) << "cell " << p << " " << q << " " << k;
      }
    }
  }
  EXPECT_GE(compared, figures.rows.size() / 4);
  std::printf(
      "[ %s ] %zu rows compared: |ln(p_analytic/alpha)| median %.4f, 99th percentile %.4f; "
      "|power_analytic - power| median %.4f, 99th percentile %.4f over %zu values\n",
      c.name, compared, quantileOf(lnErrors, 0.5), quantileOf(lnErrors, 0.99), quantileOf(powerErrors, 0.5),
      quantileOf(powerErrors, 0.99), powerErrors.size());
}

INSTANTIATE_TEST_SUITE_P(GeneratedSets, AnalyticAccuracy,
                         ::testing::Values(AccuracyCase{"four markers, exact", 4, 3, TailMethod::kExact, 0.0, 0.03},
                                           AccuracyCase{"eighty SNPs, saddlepoint", 80, 2, TailMethod::kSaddlepoint,
                                                        0.05, 0.03}),
                         [](const auto& setInfo) { return setInfo.index == 0 ? "Exact" : "Saddlepoint"; });

// On SNP-scale data a block's members share its expanded cumulants, each less those of the
// markers it lacks; their figures agree with each test's own laws, whatever the thread count.
TEST(AnalyticFigures, ManyMarkersAgreeWithEachTestsOwnLaws) {
  TempDir work;
  const auto file = work.path() / "snps.txt";
  testing::writeFile(file, driftedData(3, 8, 1200, 2, 11));
  const auto run = results_test::wholeRun(file, 2, 100, 0.05);
  const AnalyticFigures figures = results_test::analyticFiguresOn(run->input(), 1);
  const AnalyticFigures threaded = results_test::analyticFiguresOn(run->input(), 3);
  ASSERT_EQ(figures.rows.size(), run->records.individualRows.size());
  double largestP = 0.0;
  double largestPower = 0.0;
  for (std::size_t n = 0; n < figures.rows.size(); ++n) {
    const AnalyticRowFigures& row = figures.rows[n];
    EXPECT_EQ(row.pValue, threaded.rows[n].pValue);
    EXPECT_EQ(row.power, threaded.rows[n].power);
    const IndividualTest& test = run->records.individualRows[n].test;
    const TestLaws laws = individualTestLaws(run->records.data, run->records.counts, test.individual, test.sample,
                                             test.source, test.generationClass);
    const AnalyticTest direct =
        analyticTest(laws.null, laws.alternative, run->records.individualRows[n].row.observedRatio, 20);
    EXPECT_EQ(row.method, TailMethod::kSaddlepoint);
    const double pGap = std::fabs(row.pValue - direct.alpha.lower) / direct.alpha.lower;
    const double powerGap = std::fabs(row.power - direct.power.lower) / direct.power.lower;
    EXPECT_LE(pGap, 1e-7) << "row " << n << ": " << row.pValue << " against " << direct.alpha.lower;
    EXPECT_LE(powerGap, 1e-7) << "row " << n << ": " << row.power << " against " << direct.power.lower;
    largestP = std::max(largestP, pGap);
    largestPower = std::max(largestPower, powerGap);
  }
  std::printf("[ 1,200 SNPs ] largest relative gap to each test's own laws: p %.3g, power %.3g\n", largestP,
              largestPower);
}

// With the analytic figures the page's list leads with them and keeps the Monte-Carlo ones
// beside them, says so, and its plot reaches below 1 / (replications + 1) to the smallest.
TEST(AnalyticPage, ListsAndPlotsTheAnalyticValuesBesideTheMonteCarloOnes) {
  TempDir work;
  const auto file = work.path() / "drifted.txt";
  // p2i0 is listed in pop0: an immigrant from pop2, whose test against pop2 lies far in the tail.
  std::string text = driftedData(3, 14, 80, 2, 7);
  for (std::size_t at = text.find("p2i0 pop2 "); at != std::string::npos; at = text.find("p2i0 pop2 ", at)) {
    text.replace(at, 10, "p2i0 pop0 ");
  }
  testing::writeFile(file, text);
  const auto run = results_test::wholeRun(file, 1, 100, 0.05);
  DerivedResults derived;
  ASSERT_EQ(deriveResults(run->input(), derived), std::nullopt);
  const std::string plain = htmlPageText(run->input(), derived);
  useAnalyticFigures(run->input(), results_test::analyticFiguresOn(run->input(), 2), derived);
  const std::string page = htmlPageText(run->input(), derived);
  double smallest = 1.0;
  std::size_t flagged = 0;
  for (const IndividualSummary& summary : derived.summaries) {
    const double p = derived.analytic->rows[*summary.strongestRow].pValue;
    smallest = std::min(smallest, p);
    EXPECT_EQ(summary.flagged, summary.qIndividualAnalytic < 0.05);
    EXPECT_LE(summary.pIndividualAnalytic, std::min(1.0, 2.0 * p)) << "Simes never exceeds Bonferroni";
    EXPECT_GE(summary.pIndividualAnalytic, p);
    flagged += summary.flagged ? 1 : 0;
  }
  ASSERT_LT(smallest, 1e-3) << "the fixture should hold a strong result";
  EXPECT_GT(flagged, 0U);
  for (const char* piece :
       {"id=\"analytic-note\"", "<th>Monte-Carlo p</th>", "<th>Monte-Carlo q</th>", "<th>Method</th>"}) {
    EXPECT_NE(page.find(piece), std::string::npos) << piece;
    EXPECT_EQ(plain.find(piece), std::string::npos) << piece;
  }
  // The plots' axis reaches the decade below the smallest analytic p-value; the Monte-Carlo one
  // ends a decade below its own floor, 1 / (replications + 1).
  char deepest[32];
  std::snprintf(deepest, sizeof deepest, ">%g</text>", std::pow(10.0, -std::ceil(-std::log10(smallest))));
  EXPECT_NE(page.find(deepest), std::string::npos) << deepest;
  EXPECT_EQ(plain.find(deepest), std::string::npos) << deepest;
}

}  // namespace
}  // namespace ostrel
