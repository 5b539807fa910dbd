#include "model/draw_kernels.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define OSTREL_X86_DRAW_KERNELS 1
#endif

namespace ostrel {
namespace {

template <bool kShifted, bool kTwoSums>
bool portableDraws(const DrawTable& tableIn, const double* numbers, std::size_t count, const TermSums& out) {
  // Locals, which the stores into the sums cannot touch, keep the loop in registers.
  const DrawTable table = tableIn;
  const double* term = out.term;
  double* sums = out.sums;
  const double* term2 = out.term2;
  double* sums2 = out.sums2;
  for (std::size_t n = 0; n < count; ++n) {
    const std::int64_t t = drawFromTable<kShifted>(table, numbers[n]);
    if (t < 0) return false;
    sums[n] += term[t];
    if constexpr (kTwoSums) sums2[n] += term2[t];
  }
  return true;
}

template <bool kTwoSums>
bool portableAddDrawnTerms(const DrawTable& table, const double* numbers, std::size_t count, const TermSums& out) {
  return table.shift == 0 ? portableDraws<false, kTwoSums>(table, numbers, count, out)
                          : portableDraws<true, kTwoSums>(table, numbers, count, out);
}

#ifdef OSTREL_X86_DRAW_KERNELS
// The sums from the guide's genotype g on are nondecreasing, and the last
// exceeds the number, so the genotype drawn is g plus the count of sums at the
// start of the window that the number passes: the trailing ones of the
// comparison's mask. The first sum the number does not pass ends the count,
// so entries after the last sum (the padding, or another marker's) never
// count. Only when all four pass does the scan go on, one sum at a time.
template <bool kTwoSums>
__attribute__((target("avx2"))) bool avx2Draws(const DrawTable& tableIn, const double* numbers, std::size_t count,
                                               const TermSums& out) {
  const DrawTable table = tableIn;
  const double* cumulative = table.cumulative;
  const double* term = out.term;
  double* sums = out.sums;
  const double* term2 = out.term2;
  double* sums2 = out.sums2;
  for (std::size_t n = 0; n < count; ++n) {
    const double u = numbers[n];
    if (!(u < table.total)) return false;
    const std::int64_t g = table.guide[static_cast<std::int64_t>(u * table.slots)];
    const auto passed = static_cast<unsigned>(
        _mm256_movemask_pd(_mm256_cmp_pd(_mm256_loadu_pd(cumulative + g), _mm256_set1_pd(u), _CMP_LE_OQ)));
    std::int64_t t = g + __builtin_ctz(~passed);
    if (passed == 0xF) [[unlikely]] {
      while (cumulative[t] <= u) ++t;
    }
    sums[n] += term[t];
    if constexpr (kTwoSums) sums2[n] += term2[t];
  }
  return true;
}

template <bool kTwoSums>
bool avx2AddDrawnTerms(const DrawTable& table, const double* numbers, std::size_t count, const TermSums& out) {
  // Shifted guides start the scan early, by up to 2^shift - 1 genotypes.
  if (table.shift != 0) return portableAddDrawnTerms<kTwoSums>(table, numbers, count, out);
  return avx2Draws<kTwoSums>(table, numbers, count, out);
}
#endif

DrawKernel detectFastestDrawKernel() {
#ifdef OSTREL_X86_DRAW_KERNELS
  if (__builtin_cpu_supports("avx2")) return DrawKernel::kAvx2;
#endif
  return DrawKernel::kPortable;
}

template <bool kTwoSums>
bool addDrawnTermsWith(DrawKernel kernel, const DrawTable& table, const double* numbers, std::size_t count,
                       const TermSums& out) {
#ifdef OSTREL_X86_DRAW_KERNELS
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
