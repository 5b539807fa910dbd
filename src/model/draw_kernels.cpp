#include "model/draw_kernels.h"

#include "model/independent_streams.h"

namespace ostrel {
namespace {

template <typename Draw, bool kTwoSums>
bool wordDrawsWith(const DrawTable& numberTableIn, const WordDrawTable& tableIn, const std::uint32_t* words,
                   std::size_t count, const TermSums& out) {
  const DrawTable numberTable = numberTableIn;
  const WordDrawTable table = tableIn;
  const double* term = out.term;
  double* sums = out.sums;
  const double* term2 = out.term2;
  double* sums2 = out.sums2;
  const Draw draw;
  for (std::size_t n = 0; n < count; ++n) {
    const std::uint32_t word = words[n];
    std::int64_t t = 0;
    if (word < table.limit) [[likely]] {
      t = draw(table, word);
    } else {
      t = drawFromTable(numberTable, uniformFromPhiloxWord(word));
      if (t < 0) return false;
    }
    sums[n] += term[t];
    if constexpr (kTwoSums) sums2[n] += term2[t];
  }
  return true;
}

DrawKernel detectFastestDrawKernel() {
#ifdef OSTREL_DRAW_WINDOW
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2")) return DrawKernel::kAvx2;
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
  static const DrawKernel fastest = detectFastestDrawKernel();
  return fastest;
}

DrawKernel drawKernelOnThisProcessor(DrawKernel requested) {
  return requested == DrawKernel::kAvx2 ? fastestDrawKernel() : DrawKernel::kPortable;
}

bool addWordDrawnTerms(const DrawTable& table, const WordDrawTable& words, const std::uint32_t* word, std::size_t count,
                       const TermSums& out, DrawKernel kernel) {
  return withDraw(kernel, table.shift, [&](auto draw) {
    return out.sums2 != nullptr ? wordDrawsWith<decltype(draw), true>(table, words, word, count, out)
                                : wordDrawsWith<decltype(draw), false>(table, words, word, count, out);
  });
}

}  // namespace ostrel
