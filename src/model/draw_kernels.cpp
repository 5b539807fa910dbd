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
    if (t < 0) return false;
    sums[n] += term[t];
    if constexpr (kTwoSums) sums2[n] += term2[t];
  }
  return true;
}

template <bool kTwoSums>
bool portableAddDrawnTerms(const DrawTable& table, const double* numbers, std::size_t count, const TermSums& out) {
  return table.shift == 0 ? drawsWith<TableDraw<false>, kTwoSums>(table, numbers, count, out)
                          : drawsWith<TableDraw<true>, kTwoSums>(table, numbers, count, out);
}

#ifdef OSTREL_DRAW_WINDOW
template <bool kTwoSums>
__attribute__((target("avx2"), flatten)) bool windowDraws(const DrawTable& table, const double* numbers,
                                                          std::size_t count, const TermSums& out) {
  return drawsWith<WindowDraw, kTwoSums>(table, numbers, count, out);
}

template <bool kTwoSums>
bool avx2AddDrawnTerms(const DrawTable& table, const double* numbers, std::size_t count, const TermSums& out) {
  // Shifted guides start the scan early, by up to 2^shift - 1 genotypes.
  if (table.shift != 0) return portableAddDrawnTerms<kTwoSums>(table, numbers, count, out);
  return windowDraws<kTwoSums>(table, numbers, count, out);
}
#endif

DrawKernel detectFastestDrawKernel() {
#ifdef OSTREL_DRAW_WINDOW
  if (__builtin_cpu_supports("avx2")) return DrawKernel::kAvx2;
#endif
  return DrawKernel::kPortable;
}

template <bool kTwoSums>
bool addDrawnTermsWith(DrawKernel kernel, const DrawTable& table, const double* numbers, std::size_t count,
                       const TermSums& out) {
#ifdef OSTREL_DRAW_WINDOW
  if (kernel == DrawKernel::kAvx2) return avx2AddDrawnTerms<kTwoSums>(table, numbers, count, out);
#endif
  (void)kernel;
  return portableAddDrawnTerms<kTwoSums>(table, numbers, count, out);
}

}  // namespace

std::vector<DrawKernel> drawKernelsOfThisProcessor() {
  std::vector<DrawKernel> kernels{DrawKernel::kPortable};
  if (detectFastestDrawKernel() == DrawKernel::kAvx2) kernels.push_back(DrawKernel::kAvx2);
  return kernels;
}

DrawKernel fastestDrawKernel() {
  static const DrawKernel fastest = detectFastestDrawKernel();
  return fastest;
}

bool addDrawnTerms(const DrawTable& table, const double* numbers, std::size_t count, const TermSums& out,
                   DrawKernel kernel) {
  return out.sums2 != nullptr ? addDrawnTermsWith<true>(kernel, table, numbers, count, out)
                              : addDrawnTermsWith<false>(kernel, table, numbers, count, out);
}

}  // namespace ostrel
