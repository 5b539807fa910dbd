// Benjamini-Hochberg q-values: the step-up minimum, ties, the cap at 1, and
// the order of the input kept.
#include "results/q_values.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace ostrel {
namespace {

struct QCase {
  const char* name;
  std::vector<double> p;
  std::vector<double> q;
};

void PrintTo(const QCase& c, std::ostream* out) { *out << c.name; }

class QValues : public ::testing::TestWithParam<QCase> {};

TEST_P(QValues, AdjustEachFamily) {
  const QCase& c = GetParam();
  const std::vector<double> q = benjaminiHochberg(c.p);
  ASSERT_EQ(q.size(), c.q.size());
  for (std::size_t n = 0; n < q.size(); ++n) EXPECT_DOUBLE_EQ(q[n], c.q[n]) << "value " << n;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QValues,
    ::testing::Values(
        QCase{"empty", {}, {}}, QCase{"one value is its own q", {0.03}, {0.03}},
        QCase{"evenly spaced: all equal m p / rank", {0.01, 0.02, 0.03, 0.04, 0.05}, {0.05, 0.05, 0.05, 0.05, 0.05}},
        // Raw m p / rank: 0.03, 0.045, 0.04; the middle one steps down to its successor's 0.04.
        QCase{"monotone step", {0.01, 0.03, 0.04}, {0.03, 0.04, 0.04}},
        QCase{"input order kept", {0.04, 0.01, 0.03}, {0.04, 0.03, 0.04}},
        QCase{"ties share the smallest",
              {0.02, 0.02, 0.02, 0.5},
              {0.02 * 4.0 / 3.0, 0.02 * 4.0 / 3.0, 0.02 * 4.0 / 3.0, 0.5}},
        QCase{"ties below a larger value", {0.001, 0.04, 0.04, 0.04}, {0.004, 0.04, 0.04, 0.04}},
        QCase{"capped at one", {0.9, 0.95, 1.0, 0.6}, {1.0, 1.0, 1.0, 1.0}},
        QCase{"p of one stays one", {1.0, 1.0}, {1.0, 1.0}},
        // m = 4: 4/1 x 0.005 = 0.02, 4/2 x 0.011 = 0.022, 4/3 x 0.03 = 0.04, 4/4 x 0.2 = 0.2.
        QCase{"rises with p", {0.2, 0.005, 0.03, 0.011}, {0.2, 0.02, 0.04, 0.022}}));

// The q-values are formed as (m / rank) x p, as R's p.adjust forms them, so a
// user who checks them in R gets the same doubles: here 10 / 3 x 3/101 is
// 0.09900990099009901, while 10 x 3/101 / 3 would be 0.099009900990099.
TEST(QValuesProduct, IsFormedAsMOverRankTimesP) {
  std::vector<double> p(3, 3.0 / 101.0);
  p.resize(10, 0.9);
  const std::vector<double> q = benjaminiHochberg(p);
  EXPECT_EQ(q[0], 0.09900990099009901);
  EXPECT_EQ(q[2], 0.09900990099009901);
  EXPECT_EQ(q[9], 0.9);
}

}  // namespace
}  // namespace ostrel
