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

}  // namespace ostrel
