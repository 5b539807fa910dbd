/*
 * Adds the terms of drawn genotypes to the replicates' sums with a loop compiled once per way of
 * drawing and per number of sums. The processor is asked which kernel it can run, withDraw turns
 * that and the table's shift into a draw type, and the loop is instantiated for it, so the kernel
 * is not chosen again for each number.
 */
#include "model/draw_kernels.h"

namespace ostrel {
namespace {

template <typename Draw, bool kTwoSums>
bool drawsWith(const DrawTable& tableIn, const double* numbers, std::size_t count, const TermSums& out) {
  // Locals, which the stores into the sums cannot touch, keep the loop in registers.
  const DrawTable table = tableIn;
  const double* term = out.term;
  double* sums = out.sums;
  const double* term2 = out.term2;
  double* sums2 = out.sums2;
  const Draw draw;
  for (std::size_t n = 0; n < count; ++n) {
    const std::int64_t t = draw(table, numbers[n]);
    // A negative draw ends the loop; the sums before n already hold their terms.
    if (t < 0) return false;
    sums[n] += term[t];
    if constexpr (kTwoSums) sums2[n] += term2[t];
  }
  return true;
}

DrawKernel detectFastestDrawKernel() {
#ifdef OSTREL_DRAW_WINDOW
  if (__builtin_cpu_supports("avx2")) return DrawKernel::kAvx2;
#endif
  return DrawKernel::kPortable;
}

}  // namespace

std::vector<DrawKernel> drawKernelsOfThisProcessor() {
  std::vector<DrawKernel> kernels{DrawKernel::kPortable};
  if (detectFastestDrawKernel() == DrawKernel::kAvx2) kernels.push_back(DrawKernel::kAvx2);
  return kernels;
}

DrawKernel fastestDrawKernel() {
  // Static, so the processor is asked once, on the first call.
  static const DrawKernel fastest = detectFastestDrawKernel();
  return fastest;
}

DrawKernel drawKernelOnThisProcessor(DrawKernel requested) {
  return requested == DrawKernel::kAvx2 ? fastestDrawKernel() : DrawKernel::kPortable;
}

bool addDrawnTerms(const DrawTable& table, const double* numbers, std::size_t count, const TermSums& out,
                   DrawKernel kernel) {
  return withDraw(kernel, table.shift, [&](auto draw) {
    // The null test is made once, outside the loop; without sums2, term2 is never read.
    return out.sums2 != nullptr ? drawsWith<decltype(draw), true>(table, numbers, count, out)
                                : drawsWith<decltype(draw), false>(table, numbers, count, out);
  });
}

}  // namespace ostrel
