#pragma once
// The ways of drawing from a table, chosen in one place (withDraw), and the
// draws of a stretch of replicates at one marker, from one table, with the
// terms of the drawn genotypes added to the replicates' sums: the same
// genotypes drawFromTable finds and the same additions in the same order for
// each sum, so the sums come out bit for bit alike whichever kernel runs.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/draw_table.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif

namespace ostrel {

// kPortable draws as drawFromTable (drawWordFromTable) does. kAvx2 compares
// the four running sums (eight word thresholds) from the guide's genotype on
// with one vector instruction and counts those the number (word) passes: no
// chain of comparisons and no branch that the processor must guess for most
// numbers, where a wrong guess throws away the work of the draws in flight.
// It runs where the processor has AVX2 and BMI2 (every processor with AVX2
// so far): its loops shift by a table's count with shrx, which leaves the
// count in any register, where a plain shift wants it in cl at every draw.
enum class DrawKernel { kPortable, kAvx2 };

// The kernels this processor can run (the portable one always), and the
// fastest of them, which addWordDrawnTerms uses unless told otherwise.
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

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define OSTREL_DRAW_WINDOW 1
// drawFromTable for a guide without shift, on a processor with AVX2 (ask
// fastestDrawKernel): the four running sums from the guide's genotype on are
// compared with the number at once, and the genotype is the guide's plus the
// count of leading sums the number passes (the trailing zeros of the mask of
// the sums above it). The sums do not decrease and the last exceeds the
// number, so the first sum above it ends the count, and whatever lies after
// the last sum never counts. Only when all four are passed does the scan go
// on, one sum at a time. A loop that calls it must itself be compiled for
// AVX2 (see withWindowDraw).
__attribute__((target("avx2"))) inline std::int64_t windowFromGuide(const DrawTable& table, std::int64_t slot,
                                                                    double randomNum) {
  const std::int64_t t = table.guide[slot];
  const auto above = static_cast<std::uint32_t>(
      _mm256_movemask_pd(_mm256_cmp_pd(_mm256_loadu_pd(table.cumulative + t), _mm256_set1_pd(randomNum), _CMP_GT_OQ)));
  if (above == 0) [[unlikely]] {
    std::int64_t next = t + 4;
    while (table.cumulative[next] <= randomNum) ++next;
    return next;
  }
  return t + static_cast<std::int64_t>(static_cast<std::uint32_t>(std::countr_zero(above)));
}

__attribute__((target("avx2"))) inline std::int64_t drawFromWindow(const DrawTable& table, double randomNum) {
  if (!(randomNum < table.total)) return -1;
  return windowFromGuide(table, static_cast<std::int64_t>(randomNum * table.slots), randomNum);
}

// The same for a number of the exact stream, its guide slot from its word (as
// drawFromTable takes it).
__attribute__((target("avx2"))) inline std::int64_t drawFromWindow(const DrawTable& table, StreamNumber u) {
  if (!(u.number < table.total)) return -1;
  return windowFromGuide(table, static_cast<std::int64_t>(u.word >> table.streamWordShift), u.number);
}

// drawWordFromTable for a guide without shift on a processor with AVX2: the
// eight thresholds from the guide's genotype on are compared with the word at
// once, and the genotype is the guide's plus the count of leading thresholds
// the word reaches (the trailing zeros of the mask of those it does not). The
// word is below the last threshold, so the count ends there.
__attribute__((target("avx2"))) inline std::int64_t drawWordFromWindow(const WordDrawTable& table, std::uint32_t word) {
  const std::int64_t t = table.guide[word >> table.slotShift];
  const std::int32_t biased = biasedWord(word);
  const __m256i above = _mm256_cmpgt_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(table.threshold + t)),
                                           _mm256_set1_epi32(biased));
  const auto notReached = static_cast<std::uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(above)));
  if (notReached == 0) [[unlikely]] {
    std::int64_t next = t + 8;
    while (biased >= table.threshold[next]) ++next;
    return next;
  }
  return t + static_cast<std::int64_t>(static_cast<std::uint32_t>(std::countr_zero(notReached)));
}
#endif

// The two ways of drawing, for loops compiled once for each (see withDraw):
// drawFromTable, and drawFromWindow; each draws from a number with its
// DrawTable, or from a word below the limit with its WordDrawTable.
template <bool kShifted>
struct TableDraw {
  std::int64_t operator()(const DrawTable& table, double randomNum) const {
    return drawFromTable<kShifted>(table, randomNum);
  }
  std::int64_t operator()(const DrawTable& table, StreamNumber u) const { return drawFromTable<kShifted>(table, u); }
  std::int64_t operator()(const WordDrawTable& table, std::uint32_t word) const {
    return drawWordFromTable<kShifted>(table, word);
  }
};
#ifdef OSTREL_DRAW_WINDOW
struct WindowDraw {
  __attribute__((target("avx2"))) std::int64_t operator()(const DrawTable& table, double randomNum) const {
    return drawFromWindow(table, randomNum);
  }
  __attribute__((target("avx2"))) std::int64_t operator()(const DrawTable& table, StreamNumber u) const {
    return drawFromWindow(table, u);
  }
  __attribute__((target("avx2"))) std::int64_t operator()(const WordDrawTable& table, std::uint32_t word) const {
    return drawWordFromWindow(table, word);
  }
};

// The loop compiled for AVX2 and BMI2, with the draw and all else it calls
// compiled into it: the compiler will not inline an AVX2 draw into a loop
// compiled for any processor.
template <typename Loop>
__attribute__((target("avx2,bmi,bmi2"), flatten)) decltype(auto) withWindowDraw(Loop& loop) {
  return loop(WindowDraw{});
}
#endif

// The kernel itself where this processor has it, else the portable one.
DrawKernel drawKernelOnThisProcessor(DrawKernel requested);

// loop(draw) with the fastest way of drawing that the kernel and the guides
// of the tables it draws from allow; `shift` is the guides' shift (the tables
// of one marker all have its genotypes, hence one shift). A shifted guide
// starts the scan early, by up to 2^shift - 1 genotypes, beyond the window.
template <typename Loop>
decltype(auto) withDraw(DrawKernel kernel, std::int32_t shift, Loop&& loop) {
  if (shift != 0) return loop(TableDraw<true>{});
#ifdef OSTREL_DRAW_WINDOW
  if (drawKernelOnThisProcessor(kernel) == DrawKernel::kAvx2) return withWindowDraw(loop);
#else
  (void)kernel;
#endif
  return loop(TableDraw<false>{});
}

// For n < count: t = the genotype drawFromTable(table, number of word[n])
// finds, then the sums take their terms of t. Words below the limit of
// `words`, the table's thresholds, are drawn by them, the others from their
// number. False when a draw fails; the sums are then partly added, and the
// caller, which ends the test, finds the failing number by drawing one number
// after the other.
bool addWordDrawnTerms(const DrawTable& table, const WordDrawTable& words, const std::uint32_t* word, std::size_t count,
                       const TermSums& out, DrawKernel kernel = fastestDrawKernel());

}  // namespace ostrel
