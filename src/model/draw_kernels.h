#pragma once
// The draws of a stretch of replicates at one marker, from one table, with the
// terms of the drawn genotypes added to the replicates' sums: the same
// genotypes drawFromTable finds and the same additions in the same order for
// each sum, so the sums come out bit for bit alike whichever kernel runs.
#include <cstddef>
#include <vector>

#include "model/draw_table.h"

namespace ostrel {

// kPortable draws as drawFromTable does. kAvx2 compares the four running sums
// from the guide's genotype on with one vector instruction and counts those
// the number passes: no chain of comparisons and no branch that the
// processor must guess for most numbers, where a wrong guess throws away the
// work of the draws in flight.
enum class DrawKernel { kPortable, kAvx2 };

// The kernels this processor can run (the portable one always), and the
// fastest of them, which addDrawnTerms uses unless told otherwise.
std::vector<DrawKernel> drawKernelsOfThisProcessor();
DrawKernel fastestDrawKernel();

// Where the drawn genotypes' terms go: sums[n] += term[t] for each number n,
// and sums2[n] += term2[t] where sums2 is not null.
struct TermSums {
  const double* term = nullptr;
  double* sums = nullptr;
  const double* term2 = nullptr;
  double* sums2 = nullptr;
};

// For n < count: t = drawFromTable(table, numbers[n]), then the sums take
// their terms of t. False when a draw fails; the sums are then partly added,
// and the caller, which ends the test, finds the failing number by drawing
// one number after the other.
bool addDrawnTerms(const DrawTable& table, const double* numbers, std::size_t count, const TermSums& out,
                   DrawKernel kernel = fastestDrawKernel());

}  // namespace ostrel
