// The replicate sums of a test and the rules read from them: critical value,
// tail fraction (power and Alpha) and the stars at the fixed 1 % and 5 % points.
#include "analysis/replicate_arrays.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "model/uniform_random.h"

namespace ostrel {
namespace {

// A sorted array whose element at position n is n, so a value read from it names its position.
std::vector<double> positions(std::int32_t replications) {
  std::vector<double> values(static_cast<std::size_t>(replications));
  for (std::int32_t n = 0; n < replications; ++n) values[static_cast<std::size_t>(n)] = n;
  return values;
}

struct CriticalRow {
  std::int32_t replications;
  std::int32_t alphaDivisor;
  double position;  // R / alphaDivisor - 1
};

void PrintTo(const CriticalRow& row, std::ostream* out) {
  *out << "R=" << row.replications << " divisor=" << row.alphaDivisor;
}

class ReplicateArraysCritical : public ::testing::TestWithParam<CriticalRow> {};

TEST_P(ReplicateArraysCritical, TakesTheElementAtRDividedByTheDivisorMinusOne) {
  const CriticalRow& row = GetParam();
  EXPECT_EQ(criticalValueOfSorted(positions(row.replications), row.alphaDivisor), row.position);
}

INSTANTIATE_TEST_SUITE_P(Positions, ReplicateArraysCritical,
                         ::testing::Values(CriticalRow{100, 20, 4}, CriticalRow{100, 100, 0}, CriticalRow{100, 1, 99},
                                           CriticalRow{100, 3, 32}, CriticalRow{150, 20, 6}, CriticalRow{1000, 100, 9},
                                           CriticalRow{10000, 20, 499}, CriticalRow{10000, 100, 99},
                                           CriticalRow{10000, 200, 49}));

struct TailRow {
  std::vector<double> sorted;
  double t;
  double expected;
};

void PrintTo(const TailRow& row, std::ostream* out) {
  *out << "R=" << row.sorted.size() << " t=" << row.t << " expected=" << row.expected;
}

class ReplicateArraysTail : public ::testing::TestWithParam<TailRow> {};

TEST_P(ReplicateArraysTail, CountsTheElementsAtOrBelowTheValue) {
  EXPECT_EQ(tailFraction(GetParam().sorted, GetParam().t), GetParam().expected);
}

std::vector<double> tiesAt(std::int32_t replications, std::int32_t from, std::int32_t to, double value) {
  std::vector<double> values = positions(replications);
  for (std::int32_t n = from; n <= to; ++n) values[static_cast<std::size_t>(n)] = value;
  return values;
}

INSTANTIATE_TEST_SUITE_P(
    Fractions, ReplicateArraysTail,
    ::testing::Values(
        // Below every element: 0; at or above the largest: 1.
        TailRow{positions(100), -0.5, 0.0}, TailRow{positions(100), 99.0, 1.0}, TailRow{positions(100), 1e300, 1.0},
        // An element equal to the value counts as at or below it.
        TailRow{positions(100), 0.0, 0.01}, TailRow{positions(100), 36.0, 0.37}, TailRow{positions(100), 36.5, 0.37},
        // Ties: positions 10 ... 40 all hold 10.
        TailRow{tiesAt(100, 10, 40, 10.0), 10.0, 0.41}, TailRow{tiesAt(100, 10, 40, 10.0), 9.99, 0.10},
        // Every alternative equal to the critical value: all count, power 1.
        TailRow{std::vector<double>(100, -2.5), -2.5, 1.0}, TailRow{positions(10000), 498.0, 0.0499},
        TailRow{positions(10000), 499.0, 0.05}));

TEST(ReplicateArrays, PowerIsTheAlternativeFractionAtTheCriticalValue) {
  // Null: critical value (5th smallest) 4.0. Alternative: 37 values at or below it.
  const std::vector<double> null = positions(100);
  std::vector<double> alternative(100, 50.0);
  for (int n = 0; n < 37; ++n) alternative[static_cast<std::size_t>(n)] = -10.0 + 0.25 * n;  // up to -1.0
  alternative[36] = 4.0;  // equal to the critical value: counted
  alternative[37] = 4.000001;
  EXPECT_EQ(tailFraction(alternative, criticalValueOfSorted(null, 20)), 0.37);
}

struct StarRow {
  std::int32_t replications;
  double t;
  std::string stars;
};

void PrintTo(const StarRow& row, std::ostream* out) {
  *out << "R=" << row.replications << " t=" << row.t << " stars='" << row.stars << "'";
}

class ReplicateArraysStars : public ::testing::TestWithParam<StarRow> {};

TEST_P(ReplicateArraysStars, TwoBelowTheOnePercentPointOneBelowTheFivePercentPoint) {
  EXPECT_EQ(significanceStars(positions(GetParam().replications), GetParam().t), GetParam().stars);
}

INSTANTIATE_TEST_SUITE_P(Boundaries, ReplicateArraysStars,
                         ::testing::Values(
                             // R = 100: the 1 % point is element 0, the 5 % point element 4.
                             StarRow{100, -0.001, "  **"}, StarRow{100, 0.0, "  *"}, StarRow{100, 3.999, "  *"},
                             StarRow{100, 4.0, ""}, StarRow{100, 50.0, ""},
                             // R = 10,000: elements 99 and 499.
                             StarRow{10000, 98.999, "  **"}, StarRow{10000, 99.0, "  *"}, StarRow{10000, 498.5, "  *"},
                             StarRow{10000, 499.0, ""},
                             // R = 1,000: elements 9 and 49.
                             StarRow{1000, 8.5, "  **"}, StarRow{1000, 9.0, "  *"}, StarRow{1000, 49.0, ""}));

TEST(ReplicateArrays, UntouchedArrayGivesCriticalValueZeroAndFractionOne) {
  ReplicateArrays arrays;
  allocateReplicateArrays(arrays, 100);
  sortReplicates(arrays);
  for (const std::vector<double>* array :
       {&arrays.llrPureNull, &arrays.llrPureAlt, &arrays.llrMixNull, &arrays.llrMixAlt}) {
    ASSERT_EQ(array->size(), 100u);
    EXPECT_EQ(criticalValueOfSorted(*array, 20), 0.0);
    EXPECT_EQ(tailFraction(*array, criticalValueOfSorted(*array, 20)), 1.0);
    EXPECT_EQ(tailFraction(*array, 0.0), 1.0);
    EXPECT_EQ(significanceStars(*array, 0.0), std::string(""));
  }
}

TEST(ReplicateArrays, ClearZeroesAndSortOrdersEachArrayOnItsOwn) {
  ReplicateArrays arrays;
  allocateReplicateArrays(arrays, 200);
  for (std::size_t r = 0; r < 200; ++r) {
    arrays.llrPureNull[r] = 200.0 - static_cast<double>(r);
    arrays.llrPureAlt[r] = static_cast<double>((r * 7) % 200);
    arrays.llrMixNull[r] = -static_cast<double>(r);
    arrays.llrMixAlt[r] = static_cast<double>((r * 13) % 200) / 3.0;
  }
  sortReplicates(arrays);
  for (std::size_t r = 0; r < 200; ++r) {
    EXPECT_EQ(arrays.llrPureNull[r], 1.0 + static_cast<double>(r));
    EXPECT_EQ(arrays.llrPureAlt[r], static_cast<double>(r));
    EXPECT_EQ(arrays.llrMixNull[r], static_cast<double>(r) - 199.0);
    EXPECT_EQ(arrays.llrMixAlt[r], static_cast<double>(r) / 3.0);
  }
  clearReplicates(arrays);
  for (const std::vector<double>* array :
       {&arrays.llrPureNull, &arrays.llrPureAlt, &arrays.llrMixNull, &arrays.llrMixAlt}) {
    EXPECT_EQ(*array, std::vector<double>(200, 0.0));
  }
}

}  // namespace
}  // namespace ostrel

namespace ostrel {
namespace {

// The engine reads its decisions from unsorted arrays with order statistics
// and counts; they must equal what the sorted array and its scans give, ties,
// repeated values and values outside the array included.
TEST(ReplicateArraysSelection, OrderStatisticsAndCountsEqualTheSortedRules) {
  UniformRandom rng;
  for (const std::int32_t replications : {100, 101, 1000, 10000}) {
    for (const int coarseness : {0, 7}) {
      std::vector<double> values(static_cast<std::size_t>(replications));
      for (double& value : values) {
        const double u = uniformRandom(rng) - 0.5;
        value = coarseness == 0 ? u : std::round(u * coarseness);  // many ties when coarse
      }
      std::vector<double> sorted = values;
      std::sort(sorted.begin(), sorted.end());
      std::vector<double> probes = {-1e300, 1e300, 0.0, -0.0, sorted.front(), sorted.back()};
      for (int n = 0; n < 20; ++n) probes.push_back(sorted[static_cast<std::size_t>(n * replications / 20)]);
      for (int n = 0; n < 20; ++n) probes.push_back(uniformRandom(rng) - 0.5);
      for (const std::int32_t divisor : {1, 3, 20, 100}) {
        std::vector<double> work = values;
        ASSERT_EQ(criticalValueBySelection(work, divisor), criticalValueOfSorted(sorted, divisor))
            << replications << "/" << divisor;
      }
      for (const double t : probes) {
        std::vector<double> work = values;
        ASSERT_EQ(tailFractionOf(work, t), tailFraction(sorted, t)) << replications << " t=" << t;
        ASSERT_STREQ(significanceStarsOf(work, t), significanceStars(sorted, t)) << replications << " t=" << t;
      }
    }
  }
}

}  // namespace
}  // namespace ostrel
