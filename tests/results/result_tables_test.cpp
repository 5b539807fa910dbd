// The tab-separated tables, line by line, for three lakes whose powers and rows
// are set by hand: names whole, numbers in their shortest form, NA where the
// report has no value.
#include "results/result_tables.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>

#include "analysis/analysis_fixture.h"
#include "results/results_fixture.h"

namespace ostrel {
namespace {

using results_test::handRun;
using results_test::HandRun;
using results_test::kLakes;

template <typename Writer>
std::string tableText(Writer write) {
  std::FILE* out = std::tmpfile();
  EXPECT_TRUE(write(out));
  std::string text = analysis_test::contentOf(out);
  std::fclose(out);
  return text;
}

// Distinct values per row, so that a row in the wrong place shows: the ratio falls with the
// individual and rises with the source, count = 10 x individual + source.
IndividualRow lakeRow(const IndividualTest& test) {
  IndividualRow row;
  row.observedRatio = 0.25 * test.source - test.individual;
  row.tailCount = 10 * test.individual + test.source;
  row.tailFraction = static_cast<double>(row.tailCount) / 100.0;
  row.power = 0.875;
  row.markers = test.source + 1;
  row.stars = test.individual == 0 ? (test.source == 1 ? "  **" : "  *") : "";
  return row;
}

HandRun lakes(std::int32_t generations = 1) {
  HandRun run = handRun(kLakes, generations, 100, lakeRow);
  // (4 tested + source + 1) / 16 + class / 64: exact in binary, short in decimal.
  for (std::int32_t k = 0; k < generations; ++k) {
    for (std::int32_t p = 0; p < 3; ++p) {
      for (std::int32_t q = 0; q < 3; ++q) {
        powerAt(run.fixture.power, p, q, k) = (4.0 * p + q + 1.0) / 16.0 + k / 64.0;
        criticalAt(run.fixture.power, p, q, k) = -(p + q / 4.0 + k / 8.0);
      }
    }
  }
  return run;
}

TEST(ResultTables, PairMarkersListEveryPairOnceInPopulationOrder) {
  const HandRun run = lakes();
  EXPECT_EQ(tableText([&](std::FILE* out) { return writePairMarkersTable(out, run.input()); }),
            "population_a\tpopulation_b\tshared_markers\n"
            "north\tsouth\t1\n"
            "north\twest\t1\n"
            "south\twest\t0\n");
}

// south and west share no marker: no test ran, so no critical value; the power is the 1 the
// report prints for such a pair (here the hand-set value, which the table passes on as it is).
TEST(ResultTables, PowerHasEveryOrderedPairPerClassAndNoCriticalValueWithoutMarkers) {
  const HandRun run = lakes(2);
  EXPECT_EQ(tableText([&](std::FILE* out) { return writePowerTable(out, run.input(), DerivedResults{}); }),
            "generation\ttested\tsource\tshared_markers\tcritical_value\tpower\tcritical_value_analytic\t"
            "power_analytic\tpower_new\tmethod_analytic\n"
            "0\tnorth\tsouth\t1\t-0.25\t0.125\tNA\tNA\tNA\tNA\n"
            "0\tnorth\twest\t1\t-0.5\t0.1875\tNA\tNA\tNA\tNA\n"
            "0\tsouth\tnorth\t1\t-1\t0.3125\tNA\tNA\tNA\tNA\n"
            "0\tsouth\twest\t0\tNA\t0.4375\tNA\tNA\tNA\tNA\n"
            "0\twest\tnorth\t1\t-2\t0.5625\tNA\tNA\tNA\tNA\n"
            "0\twest\tsouth\t0\tNA\t0.625\tNA\tNA\tNA\tNA\n"
            "1\tnorth\tsouth\t1\t-0.375\t0.140625\tNA\tNA\tNA\tNA\n"
            "1\tnorth\twest\t1\t-0.625\t0.203125\tNA\tNA\tNA\tNA\n"
            "1\tsouth\tnorth\t1\t-1.125\t0.328125\tNA\tNA\tNA\tNA\n"
            "1\tsouth\twest\t0\tNA\t0.453125\tNA\tNA\tNA\tNA\n"
            "1\twest\tnorth\t1\t-2.125\t0.578125\tNA\tNA\tNA\tNA\n"
            "1\twest\tsouth\t0\tNA\t0.640625\tNA\tNA\tNA\tNA\n");
}

TEST(ResultTables, IndividualsFollowTheReportsRowsWithPAndQValues) {
  const HandRun run = lakes();
  DerivedResults derived;
  ASSERT_EQ(deriveResults(run.input(), derived), std::nullopt);
  const std::string text = tableText([&](std::FILE* out) { return writeIndividualsTable(out, run.input(), derived); });
  // p = (count + 1) / 101; q: the 12 p-values 2, 3, 12, 13, 21, 23, 31, 33, 41, 42, 51, 52 (/ 101)
  // step up to 12/2 x 3/101 for the first two and 52/101 at the top.
  EXPECT_EQ(
      text.substr(0, text.find('\n', text.find('\n', text.find('\n') + 1) + 1) + 1),
      "individual\tsample\tsource\tgeneration\tobs_ratio\talpha\tp_value\tq_value\tpower\tmarkers\tstars\t"
      "small_population\tp_analytic\tq_analytic\tpower_analytic\tpower_new\t"
      "method_analytic\n"
      "n1\tnorth\tsouth\t0\t0.25\t0.01\t0.019801980198019802\t0.1782178217821782\t0.875\t2\t**"
      "\tTRUE\tNA\tNA\tNA\tNA\tNA\n"
      "n1\tnorth\twest\t0\t0.5\t0.02\t0.0297029702970297\t0.1782178217821782\t0.875\t3\t*\tTRUE\tNA\tNA\tNA\tNA\tNA\n");
  EXPECT_NE(text.find("\nw2\twest\tsouth\t0\t-4.75\t0.51\t0.5148514851485149\t0.5148514851485149\t0."
                      "875\t2\t\tTRUE\tNA\tNA\tNA\tNA\tNA\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 13);
}

// The strongest test of each individual (here also the lowest ratio), its direction, and the
// three lakes of two fish each are all small populations.
TEST(ResultTables, SummaryTakesTheRowOfTheStrongestTest) {
  const HandRun run = lakes();
  DerivedResults derived;
  ASSERT_EQ(deriveResults(run.input(), derived), std::nullopt);
  const std::string text =
      tableText([&](std::FILE* out) { return writeIndividualSummaryTable(out, run.input(), derived); });
  // p_individual is Simes' combination of the individual's two tests (n1: min(2 x 0.0198, 2 / 2 x
  // 0.0297)), q_individual its BH adjustment over the six fish (n1: 6 x 0.0297); no call at 0.05.
  EXPECT_EQ(text,
            "individual\tsample\tgeneration\tmarkers_typed\tsource\tobs_ratio\tp_value\tq_value\tpower\tstars\t"
            "direction\tsmall_population\tp_analytic\tq_analytic\tpower_analytic\tpower_new\t"
            "method_analytic\tp_individual\tq_individual\tcall\tp_individual_monte_carlo\tq_individual_monte_carlo\n"
            "n1\tnorth\t0\t2\tsouth\t0.25\t0.019801980198019802\t0.1782178217821782\t0.875\t**\t"
            "atypical_of_sample_only\tTRUE\tNA\tNA\tNA\tNA\tNA\t0.0297029702970297\t0.1782178217821782\tnone\t"
            "0.0297029702970297\t0.1782178217821782\n"
            "n2\tnorth\t0\t1\tsouth\t-0.75\t0.1188118811881188\t0.38613861386138615\t0.875\t\tcloser_to_"
            "source\tTRUE\tNA\tNA\tNA\tNA\tNA\t0.12871287128712872\t0.38613861386138615\tnone\t0.12871287128712872\t"
            "0.38613861386138615\n"
            "s1\tsouth\t0\t1\tnorth\t-2\t0.2079207920792079\t0.45544554455445546\t0.875\t\tcloser_to_"
            "source\tTRUE\tNA\tNA\tNA\tNA\tNA\t0.22772277227722773\t0.45544554455445546\tnone\t0.22772277227722773\t"
            "0.45544554455445546\n"
            "s2\tsouth\t0\t1\tnorth\t-3\t0.3069306930693069\t0.4900990099009901\t0.875\t\tcloser_to_"
            "source\tTRUE\tNA\tNA\tNA\tNA\tNA\t0.32673267326732675\t0.4900990099009901\tnone\t0.32673267326732675\t"
            "0.4900990099009901\n"
            "w1\twest\t0\t1\tnorth\t-4\t0.40594059405940597\t0.49900990099009895\t0.875\t\tcloser_to_"
            "source\tTRUE\tNA\tNA\tNA\tNA\tNA\t0.4158415841584158\t0.49900990099009895\tnone\t0.4158415841584158\t"
            "0.49900990099009895\n"
            "w2\twest\t0\t1\tnorth\t-5\t0.504950495049505\t0.5148514851485149\t0.875\t\tcloser_to_"
            "source\tTRUE\tNA\tNA\tNA\tNA\tNA\t0.5148514851485149\t0.5148514851485149\tnone\t0.5148514851485149\t"
            "0.5148514851485149\n");
}

// A test is marked when its sample or its source is small; two populations of five typed
// members and one of a single member. The summary's row is the lowest p-value even where
// another source has a lower ratio.
TEST(ResultTables, SmallPopulationsMarkEveryTestTheyTakePartIn) {
  std::string data;
  for (int member = 0; member < 5; ++member) {
    for (const char* population : {"a", "b"}) {
      data += population;
      data += std::to_string(member);
      data += population[0] == 'a' ? " A L1 1 2\n" : " B L1 1 1\n";
    }
  }
  data += "t0 tiny L1 2 2\n";
  // a0: against B count 3 (p 4/101) at ratio 1; against tiny count 9 at ratio -2.
  const HandRun run = handRun(data, 1, 100, [](const IndividualTest& test) {
    IndividualRow row;
    row.tailCount = test.source == 1 ? 3 : 9;
    row.tailFraction = static_cast<double>(row.tailCount) / 100.0;
    row.observedRatio = test.source == 1 ? 1.0 : -2.0;
    row.stars = test.source == 1 ? "  *" : "";
    return row;
  });
  DerivedResults derived;
  ASSERT_EQ(deriveResults(run.input(), derived), std::nullopt);
  const std::string rows = tableText([&](std::FILE* out) { return writeIndividualsTable(out, run.input(), derived); });
  EXPECT_NE(rows.find("\na0\tA\tB\t0\t1\t0.03\t"), std::string::npos) << rows;
  for (const auto& [start, small] :
       {std::pair<std::string, const char*>{"\na0\tA\tB\t", "\tFALSE\tNA\tNA\tNA\tNA\tNA\n"},
        {"\na0\tA\ttiny\t", "\tTRUE\tNA\tNA\tNA\tNA\tNA\n"},
        {"\nb4\tB\tA\t", "\tFALSE\tNA\tNA\tNA\tNA\tNA\n"},
        {"\nt0\ttiny\tA\t", "\tTRUE\tNA\tNA\tNA\tNA\tNA\n"}}) {
    const std::size_t at = rows.find(start);
    ASSERT_NE(at, std::string::npos) << start;
    const std::size_t end = rows.find('\n', at + 1);
    EXPECT_EQ(rows.substr(end - std::string(small).size() + 1, std::string(small).size()), small) << start;
  }
  const std::string summary =
      tableText([&](std::FILE* out) { return writeIndividualSummaryTable(out, run.input(), derived); });
  EXPECT_NE(summary.find("\na0\tA\t0\t1\tB\t1\t0.039603960396039604\t"), std::string::npos) << summary;
  EXPECT_NE(summary.find("\t*\tatypical_of_sample_only\tFALSE\tNA\tNA\tNA\tNA\t"), std::string::npos) << summary;
}

TEST(ResultTables, SummaryWithoutAnotherPopulationIsNA) {
  const HandRun run = handRun("x1 only L1 1 2\n", 1, 100, lakeRow);
  DerivedResults derived;
  ASSERT_EQ(deriveResults(run.input(), derived), std::nullopt);
  EXPECT_EQ(tableText([&](std::FILE* out) { return writeIndividualSummaryTable(out, run.input(), derived); }),
            "individual\tsample\tgeneration\tmarkers_typed\tsource\tobs_ratio\tp_value\tq_value\tpower\tstars\t"
            "direction\tsmall_population\tp_analytic\tq_analytic\tpower_analytic\tpower_new\t"
            "method_analytic\tp_individual\tq_individual\tcall\tp_individual_monte_carlo\tq_individual_monte_carlo\n"
            "x1\tonly\t0\t1\tNA\tNA\tNA\tNA\tNA\t\tNA\tTRUE\tNA\tNA\tNA\tNA\tNA\tNA\tNA\tnone\tNA\tNA\n");
  EXPECT_EQ(tableText([&](std::FILE* out) { return writePowerTable(out, run.input(), DerivedResults{}); }),
            "generation\ttested\tsource\tshared_markers\tcritical_value\tpower\tcritical_value_analytic\t"
            "power_analytic\tpower_new\tmethod_analytic\n");
}

// Names reach the tables byte for byte: long, non-ASCII, with characters that mean
// something to a shell or a spreadsheet.
TEST(ResultTables, NamesAreWholeAndUnchanged) {
  const std::string data =
      "individual-with-a-long-name-0001 Z\xC3\xBCrich-Oberland L1 1 2\n"
      "b=\"1\";x caf\xE9,<i> L1 1 1\n";
  const HandRun run = handRun(data, 1, 100, lakeRow);
  DerivedResults derived;
  ASSERT_EQ(deriveResults(run.input(), derived), std::nullopt);
  const std::string text = tableText([&](std::FILE* out) { return writeIndividualsTable(out, run.input(), derived); });
  EXPECT_NE(text.find("\nindividual-with-a-long-name-0001\tZ\xC3\xBCrich-Oberland\tcaf\xE9,<i>\t0\t"),
            std::string::npos);
  EXPECT_NE(text.find("\nb=\"1\";x\tcaf\xE9,<i>\tZ\xC3\xBCrich-Oberland\t0\t"), std::string::npos);
}

}  // namespace
}  // namespace ostrel
