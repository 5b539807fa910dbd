// A member's law found from its block's expanded cumulants against the same
// member's law built from its own markers: the summary, the cumulants at points
// near and far from the block's, the tails and the quantile.
#include "analytic/block_saddlepoint.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "analytic/law_fixtures.h"

namespace ostrel {
namespace {

double relativeGap(double a, double b) {
  if (a == b) return 0.0;
  return std::abs(a - b) / std::max(std::abs(a), std::abs(b));
}

// A block of 1,500 SNP-like markers (and a few of 3 to 5 alleles), one of them
// constant, and members lacking none, a few, or a tenth of them.
struct BlockFixture {
  std::vector<MarkerLaw> laws;
  SaddlepointParts parts;
  std::vector<std::vector<std::size_t>> missing;
};

BlockFixture blockFixture(bool alternative) {
  BlockFixture f;
  std::vector<test::MarkerFixture> markers = test::randomMarkers(5, 1460, 2, 40);
  const std::vector<test::MarkerFixture> wider = test::randomMarkers(6, 40, 5, 40);
  markers.insert(markers.begin() + 700, wider.begin(), wider.end());
  f.laws = alternative ? test::alternativeLaws(markers) : test::nullLaws(markers);
  f.laws[11] = constantLaw(0.125);
  f.parts = saddlepointParts(f.laws);
  std::mt19937_64 rng(17);
  for (const double share : {0.0, 0.002, 0.01, 0.1}) {
    std::vector<std::size_t> lacking;
    std::bernoulli_distribution lacks(share);
    for (std::size_t i = 0; i < f.laws.size(); ++i) {
      if (lacks(rng) || (share > 0.0 && i == 11)) lacking.push_back(i);
    }
    f.missing.push_back(lacking);
  }
  return f;
}

SaddlepointLaw directLaw(const BlockFixture& f, const std::vector<std::size_t>& lacking) {
  std::vector<MarkerLaw> kept;
  for (std::size_t i = 0; i < f.laws.size(); ++i) {
    if (!std::binary_search(lacking.begin(), lacking.end(), i)) kept.push_back(f.laws[i]);
  }
  return saddlepointLaw(kept);
}

class BlockSaddlepointTest : public ::testing::TestWithParam<bool> {};

TEST_P(BlockSaddlepointTest, MemberLawIsThatOfItsOwnMarkers) {
  const BlockFixture f = blockFixture(GetParam());
  BlockSaddlepoint block = blockSaddlepoint(f.parts);
  MemberSaddlepoint member;
  for (const std::vector<std::size_t>& lacking : f.missing) {
    SCOPED_TRACE(::testing::Message() << lacking.size() << " markers missing");
    const SaddlepointLaw expected = directLaw(f, lacking);
    setMember(block, lacking, member);
    const SaddlepointLaw& law = member.law;
    EXPECT_LE(relativeGap(law.mean, expected.mean), 1e-12);
    EXPECT_LE(relativeGap(law.variance, expected.variance), 1e-12);
    EXPECT_LE(relativeGap(law.skewness, expected.skewness), 1e-9);
    EXPECT_LE(relativeGap(law.minSum, expected.minSum), 1e-12);
    EXPECT_LE(relativeGap(law.maxSum, expected.maxSum), 1e-12);
    EXPECT_LE(std::abs(static_cast<double>(law.logMassAtMin - expected.logMassAtMin)),
              1e-12 * std::abs(static_cast<double>(expected.logMassAtMin)));
    EXPECT_EQ(law.outcomeCount, expected.outcomeCount);
    // Its gaps at the edges are the block's, which are at most its own.
    EXPECT_GE(law.nextAboveMin, law.minSum);
    EXPECT_LE(law.nextAboveMin - law.minSum, expected.nextAboveMin - expected.minSum + 1e-9);

    const double sd = std::sqrt(expected.variance);
    for (const double t : {0.0, 1e-7, -0.3 / sd, 2.0 / sd, -0.05, 0.08, -0.4, -1.0, 0.5}) {
      SCOPED_TRACE(::testing::Message() << "t " << t);
      const CentredCumulants want = centredCumulants(expected, t);
      const CentredCumulants got = memberCumulants(block, member, t);
      // K and K' against the size of the terms t K' they are compared with in the tail.
      const double scale = std::abs(t) * std::abs(want.k1) + std::abs(want.k0) + 1e-300;
      EXPECT_LE(std::abs(got.k0 - want.k0), 1e-9 * scale);
      EXPECT_LE(std::abs(got.k1 - want.k1), 1e-9 * (std::abs(want.k1) + sd * 1e-6));
      EXPECT_LE(relativeGap(got.k2, want.k2), 1e-9);
      EXPECT_LE(relativeGap(got.k3, want.k3), 1e-7);
    }
  }
  // The block's points are few: about 0 and about the points asked for far from it.
  EXPECT_LE(block.expansions.size(), 12U);
}

TEST_P(BlockSaddlepointTest, TailsAndQuantileAgreeWithTheMembersOwnLaw) {
  const BlockFixture f = blockFixture(GetParam());
  BlockSaddlepoint block = blockSaddlepoint(f.parts);
  MemberSaddlepoint member;
  const CumulantsAt at = [&block, &member](double t) { return memberCumulants(block, member, t); };
  double largest = 0.0;
  for (const std::vector<std::size_t>& lacking : f.missing) {
    const SaddlepointLaw expected = directLaw(f, lacking);
    setMember(block, lacking, member);
    const double sd = std::sqrt(expected.variance);
    // The quantiles first, as the figures ask: their points lie near the mean but not at it.
    for (const double level : {0.05, 0.01, 1e-4}) {
      const double want = saddlepointQuantileRoot(expected, level).value;
      const double got = saddlepointQuantileRoot(member.law, at, level).value;
      EXPECT_LE(std::abs(got - want), 1e-9 * sd) << "level " << level;
    }
    // From the mean, where the formula's two reciprocals nearly cancel, out to tails of 1e-300 and beyond.
    for (const double z : {0.0, 1e-6, -1e-3, 0.3, -1.0, 1.7, -3.0, -8.0, 6.0, -40.0, -150.0}) {
      const double s = expected.mean + z * sd;
      if (!(s > expected.minSum && s < expected.maxSum)) continue;
      const TailProbability want = saddlepointLowerTail(expected, s);
      const TailProbability got = saddlepointLowerTail(member.law, at, s);
      EXPECT_EQ(got.method, want.method);
      const double gap = std::max(relativeGap(got.lower, want.lower), relativeGap(got.upper, want.upper));
      EXPECT_LE(gap, 1e-7) << "z " << z << ": " << got.lower << " against " << want.lower;
      largest = std::max(largest, gap);
    }
  }
  std::printf("[ %s ] largest relative gap of a tail: %.3g\n", GetParam() ? "alternative" : "null", largest);
}

INSTANTIATE_TEST_SUITE_P(Laws, BlockSaddlepointTest, ::testing::Bool(),
                         [](const auto& lawInfo) { return lawInfo.param ? "Alternative" : "Null"; });

}  // namespace
}  // namespace ostrel
