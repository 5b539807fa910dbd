#pragma once
// One replicate's draws at one marker from the marker's tables, and the terms
// they add to the replicate's four sums: the pair tests and the individual
// tests draw alike, whatever loop runs them.
#include <cstddef>
#include <cstdint>

#include "analysis/pair_tables.h"
#include "analysis/replicate_arrays.h"
#include "model/draw_table.h"
#include "model/genotype_simulation.h"
#include "model/independent_streams.h"
#include "model/log_ratio.h"

namespace ostrel {

// Where replicates keep their four sums (see ReplicateArrays), indexed by replicate.
struct ReplicateSums {
  double* pureNull;
  double* pureAlt;
  double* mixNull;
  double* mixAlt;
};

inline ReplicateSums sumsOf(ReplicateArrays& arrays) {
  return ReplicateSums{arrays.llrPureNull.data(), arrays.llrPureAlt.data(), arrays.llrMixNull.data(),
                       arrays.llrMixAlt.data()};
}

// A marker's tables as a loop over its replicates holds them: a copy, which
// the stores into the sums cannot touch, so that the loop keeps it in registers.
struct LoopTables {
  DrawTable first;
  DrawTable second;
  DrawTable mixture;
  const double* pureTerm;
  const double* mixtureTerm;
};

inline LoopTables loopTablesOf(const MarkerDraws& at) {
  return LoopTables{at.first, at.second, at.mixture, at.pureTerm, at.mixtureTerm};
}

// The three numbers of one replicate at one marker of the exact stream, with
// their words (see StreamNumber); the independent streams' are MarkerNumbers.
struct MarkerStreamNumbers {
  StreamNumber first;
  StreamNumber second;
  StreamNumber mixture;
};

inline double numberOf(double u) { return u; }
inline double numberOf(StreamNumber u) { return u.number; }

// Which of a replicate's draws failed, in the order they are drawn.
enum class FailedDraw : std::uint8_t { kNone, kFirst, kSecond, kMixture };

// Replicate r draws from the first population (its term goes to the pure null
// sum and, in a mixture class, to the mixture null sum), from the second (the
// pure alternative sum) and, in a mixture class, from the mixture (the mixture
// alternative sum). It stops at the first draw that fails.
template <bool kMixtureClass, typename Draw, typename Numbers>
inline FailedDraw drawReplicate(const Draw& drawFrom, const LoopTables& at, const Numbers& u, const ReplicateSums& sums,
                                std::size_t r) {
  std::int64_t t = drawFrom(at.first, u.first);
  if (t < 0) return FailedDraw::kFirst;
  sums.pureNull[r] += at.pureTerm[t];
  if constexpr (kMixtureClass) sums.mixNull[r] += at.mixtureTerm[t];

  t = drawFrom(at.second, u.second);
  if (t < 0) return FailedDraw::kSecond;
  sums.pureAlt[r] += at.pureTerm[t];

  if constexpr (kMixtureClass) {
    t = drawFrom(at.mixture, u.mixture);
    if (t < 0) return FailedDraw::kMixture;
    sums.mixAlt[r] += at.mixtureTerm[t];
  }
  return FailedDraw::kNone;
}

// What the failed draw reports, as the enumeration would.
template <typename Numbers>
DrawFailure failureOf(FailedDraw failed, const MarkerDraws& at, const Numbers& u) {
  switch (failed) {
    case FailedDraw::kFirst:
      return pureDrawFailure(numberOf(u.first), at.first, at.pair.countsFirst, at.pair.alleles);
    case FailedDraw::kSecond:
      return pureDrawFailure(numberOf(u.second), at.second, at.pair.countsSecond, at.pair.alleles);
    default:
      return mixtureDrawFailure(numberOf(u.mixture));
  }
}

// What the draws of a replicate by enumeration form, beside the pure sums:
// the pair tests form the mixture sums at every class and draw the third
// number at every class (at class 0 from the first population); the
// individual tests only at classes >= 1.
struct EnumeratedTest {
  TermGuard guard;  // which probability must be positive for a term to count
  std::int32_t generationClass;
  double weight;     // mixWeight(class)
  bool mixtureSums;  // forms the mixture sums
  bool drawsThird;   // draws the third number
};

// One replicate r at one marker by enumeration and fresh logarithms, for
// markers without tables: the same draws, in the same order, as from the
// tables. Returns the failed draw, with what it reports in `failure`.
template <typename Numbers>
FailedDraw replicateByEnumeration(const MarkerPair& pair, const EnumeratedTest& test, const Numbers& u,
                                  const ReplicateSums& sums, std::size_t r, DrawFailure& failure) {
  const bool divisorGuard = test.guard == TermGuard::kDivisorPositive;
  const auto counts = [divisorGuard](double first, double divisor) {
    return divisorGuard ? divisor > 0.0 : first > 0.0;
  };
  Genotype g;
  if (!findPure(numberOf(u.first), pair.countsFirst, pair.alleles, pair.nFirst, g, failure)) return FailedDraw::kFirst;
  double pi = pureFirst(pair, g);
  double pj = pureSecond(pair, g);
  if (counts(pi, pj)) sums.pureNull[r] += logRatio(pi, pj);
  if (test.mixtureSums) {
    const double mix = mixtureOf(pair, g, pi, test.weight);
    if (counts(pi, mix)) sums.mixNull[r] += logRatio(pi, mix);
  }
  if (!findPure(numberOf(u.second), pair.countsSecond, pair.alleles, pair.nSecond, g, failure)) {
    return FailedDraw::kSecond;
  }
  pi = pureFirst(pair, g);
  pj = pureSecond(pair, g);
  if (counts(pi, pj)) sums.pureAlt[r] += logRatio(pi, pj);
  if (!test.drawsThird) return FailedDraw::kNone;
  if (!findMixture(numberOf(u.mixture), pair.countsFirst, pair.countsSecond, pair.alleles, test.generationClass,
                   pair.nFirst, pair.nSecond, g, failure)) {
    return FailedDraw::kMixture;
  }
  if (test.mixtureSums) {
    pi = pureFirst(pair, g);
    const double mix = mixtureOf(pair, g, pi, test.weight);
    if (counts(pi, mix)) sums.mixAlt[r] += logRatio(pi, mix);
  }
  return FailedDraw::kNone;
}

}  // namespace ostrel
