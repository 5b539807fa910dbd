#include "model/draw_kernels.h"

#include <algorithm>

#include "model/independent_streams.h"
#include "model/processor_features.h"

namespace ostrel {
namespace {

// kEveryWordBelowLimit: the caller has seen that every word lies below the
// table's limit, so no draw asks.
template <typename Draw, bool kTwoSums, bool kEveryWordBelowLimit>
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
    if (kEveryWordBelowLimit || word < table.limit) [[likely]] {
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

// Whether every word lies below the limit: one pass the compiler vectorizes,
// which spares the draws their compare in all but the rare stretches with a
// failed draw or the largest word.
bool everyWordBelow(const std::uint32_t* words, std::size_t count, std::uint32_t limit) {
  std::uint32_t largest = 0;
  for (std::size_t n = 0; n < count; ++n) largest = std::max(largest, words[n]);
  return count == 0 || largest < limit;
}

}  // namespace

std::vector<DrawKernel> drawKernelsOfThisProcessor() {
  std::vector<DrawKernel> kernels{DrawKernel::kPortable};
#ifdef OSTREL_DRAW_WINDOW
  if (processorFeatures().avx2 && processorFeatures().bmi2) kernels.push_back(DrawKernel::kAvx2);
#endif
  return kernels;
}

// The list runs from the slowest kernel to the fastest.
DrawKernel fastestDrawKernel() {
  static const DrawKernel fastest = drawKernelsOfThisProcessor().back();
  return fastest;
}

DrawKernel drawKernelOnThisProcessor(DrawKernel requested) {
  return requested == DrawKernel::kAvx2 ? fastestDrawKernel() : DrawKernel::kPortable;
}

bool addWordDrawnTerms(const DrawTable& table, const WordDrawTable& words, const std::uint32_t* word, std::size_t count,
                       const TermSums& out, DrawKernel kernel) {
  return withDraw(kernel, table.shift, [&](auto draw) {
    using Draw = decltype(draw);
    if (everyWordBelow(word, count, words.limit)) {
      return out.sums2 != nullptr ? wordDrawsWith<Draw, true, true>(table, words, word, count, out)
                                  : wordDrawsWith<Draw, false, true>(table, words, word, count, out);
    }
    return out.sums2 != nullptr ? wordDrawsWith<Draw, true, false>(table, words, word, count, out)
                                : wordDrawsWith<Draw, false, false>(table, words, word, count, out);
  });
}

}  // namespace ostrel
