// Costs of the innermost steps of a run: one random number, one simulated
// genotype at markers of typical sizes, one log-ratio term.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <random>
#include <vector>

#include "model/draw_kernels.h"
#include "model/draw_table.h"
#include "model/genotype_model.h"
#include "model/genotype_simulation.h"
#include "model/independent_streams.h"
#include "model/log_ratio.h"
#include "model/uniform_random.h"

namespace {

using namespace ostrel;

// The generator's state carries over from one iteration to the next, so each timed step continues
// the same sequence. DoNotOptimize keeps the unused result from being dropped.
void WalkGenerator(benchmark::State& state) {
  UniformRandom rng;
  for (auto _ : state) benchmark::DoNotOptimize(uniformRandom(rng));
}
BENCHMARK(WalkGenerator);

// Counts of 50 typed individuals spread over k alleles.
std::vector<std::int32_t> alleleCounts(std::int32_t k) {
  std::vector<std::int32_t> counts(static_cast<std::size_t>(k), 0);
  // The 100 copies are two for each of the 50 individuals. Stepping by 7 reaches every allele when
  // k is not a multiple of 7: with k = 8, alleles 0, 5, 6 and 7 get 13 copies and the others 12.
  for (std::int32_t copy = 0; copy < 100; ++copy) ++counts[static_cast<std::size_t>((copy * 7) % k)];
  return counts;
}

void SimulatePure(benchmark::State& state) {
  const auto k = static_cast<std::int32_t>(state.range(0));
  const std::vector<std::int32_t> counts = alleleCounts(k);
  UniformRandom rng;
  Genotype g;
  DrawFailure failure;
  // The measured time includes one generator step besides the search. The 50 must stay half the
  // sum of the counts.
  for (auto _ : state) benchmark::DoNotOptimize(findPure(uniformRandom(rng), counts.data(), k, 50, g, failure));
}
BENCHMARK(SimulatePure)->Arg(2)->Arg(8)->Arg(20)->Arg(35);

void SimulateMixture(benchmark::State& state) {
  const auto k = static_cast<std::int32_t>(state.range(0));
  const std::vector<std::int32_t> countsA = alleleCounts(k);
  // Reversing keeps the total at 100 copies, so the size 50 holds for both populations.
  std::vector<std::int32_t> countsB(countsA.rbegin(), countsA.rend());
  UniformRandom rng;
  Genotype g;
  DrawFailure failure;
  for (auto _ : state) {
    benchmark::DoNotOptimize(findMixture(uniformRandom(rng), countsA.data(), countsB.data(), k, 2, 50, 50, g, failure));
  }
}
BENCHMARK(SimulateMixture)->Arg(8)->Arg(20);

void LogRatioTerm(benchmark::State& state) {
  double p = 0.125;
  double q = 0.0625;
  for (auto _ : state) {
    // Marking both inputs inside the loop makes the compiler treat them as unknown; otherwise it
    // could work out the ratio of two constants once and leave nothing to time.
    benchmark::DoNotOptimize(p);
    benchmark::DoNotOptimize(q);
    benchmark::DoNotOptimize(logRatio(p, q));
  }
}
BENCHMARK(LogRatioTerm);

// A marker's draw table from skewed counts, as microsatellites have them: a
// few common alleles and a tail of rare ones (100 copies over k alleles).
struct SkewedTable {
  std::vector<double> cumulative;
  std::vector<GuideSlot> guide;
  std::vector<double> term;
  DrawTable view;
  explicit SkewedTable(std::int32_t k) {
    std::vector<std::int32_t> counts(static_cast<std::size_t>(k), 1);
    std::int32_t left = 100 - k;
    for (std::size_t a = 0; left > 0; a = (a + 1) % counts.size()) {
      const std::int32_t share = std::max(1, left / 2);
      counts[a] += share;
      left -= share;
    }
    const std::int64_t genotypes = genotypeCount(k);
    std::vector<double> probabilities;
    for (std::int32_t a = 0; a < k; ++a) {
      for (std::int32_t b = a; b < k; ++b)
        probabilities.push_back(genotypeProbPure(Genotype{a, b}, counts.data(), 50, k));
    }
    cumulative.assign(static_cast<std::size_t>(genotypes + kCumulativePadding), 0.0);
    guide.assign(static_cast<std::size_t>(guideSlots(genotypes)), 0);
    buildDrawTable(probabilities.data(), genotypes, cumulative.data(), guide.data());
    term.resize(static_cast<std::size_t>(genotypes));
    for (std::size_t t = 0; t < term.size(); ++t) term[t] = 0.001 * static_cast<double>(t);
    view = drawTableView(cumulative.data(), guide.data(), genotypes);
    threshold.assign(static_cast<std::size_t>(genotypes + kWordPadding), biasedWord(0));
    buildWordThresholds(view, threshold.data());
    words = wordDrawTableView(view, threshold.data());
  }
  std::vector<std::int32_t> threshold;
  WordDrawTable words;
};

// Numbers of the independent streams' form, many more than one stretch, so
// that the branches cannot learn them.
std::vector<double> drawNumbers() {
  // The fixed seed gives both draw benchmarks the same numbers, so their times compare like with
  // like.
  std::mt19937 engine(7);
  std::vector<double> numbers(std::size_t{1} << 20);
  // The added half keeps u strictly between 0 and 1, even when the engine returns 0 or its largest
  // value.
  for (double& u : numbers) u = (static_cast<double>(engine()) + 0.5) * 0x1p-32;
  return numbers;
}

// Must divide the 2^20 numbers evenly: after 4096 stretches the position returns to exactly 0, and
// no stretch reads past the end.
constexpr std::size_t kDrawStretch = 256;

// 256 draws from one table, one after the other, each term added to its sum.
void DrawOneByOne(benchmark::State& state) {
  const SkewedTable table(static_cast<std::int32_t>(state.range(0)));
  const std::vector<double> numbers = drawNumbers();
  std::vector<double> sums(kDrawStretch, 0.0);
  std::size_t at = 0;
  for (auto _ : state) {
    for (std::size_t n = 0; n < kDrawStretch; ++n) {
      sums[n] += table.term[static_cast<std::size_t>(drawFromTable<false>(table.view, numbers[at + n]))];
    }
    at = (at + kDrawStretch) % numbers.size();
    benchmark::DoNotOptimize(sums.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kDrawStretch));
}
BENCHMARK(DrawOneByOne)->Arg(8)->Arg(20);

// The same 256 draws from the independent streams' words by
// addWordDrawnTerms, as a stretch of replicates draws them, with each kernel
// this processor runs.
void DrawStretch(benchmark::State& state) {
  const SkewedTable table(static_cast<std::int32_t>(state.range(0)));
  const auto kernel = static_cast<DrawKernel>(state.range(1));
  const std::vector<DrawKernel> kernels = drawKernelsOfThisProcessor();
  if (std::find(kernels.begin(), kernels.end(), kernel) == kernels.end()) {
    state.SkipWithError("kernel not available on this processor");
    return;
  }
  std::mt19937 engine(7);
  std::vector<std::uint32_t> words(std::size_t{1} << 20);
  for (std::uint32_t& w : words) w = static_cast<std::uint32_t>(engine());
  std::vector<double> sums(kDrawStretch, 0.0);
  std::size_t at = 0;
  for (auto _ : state) {
    addWordDrawnTerms(table.view, table.words, words.data() + at, kDrawStretch,
                      TermSums{table.term.data(), sums.data()}, kernel);
    at = (at + kDrawStretch) % words.size();
    benchmark::DoNotOptimize(sums.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kDrawStretch));
}
BENCHMARK(DrawStretch)
    ->ArgsProduct({{8, 20},
                   {static_cast<std::int64_t>(DrawKernel::kPortable), static_cast<std::int64_t>(DrawKernel::kAvx2)}});

// The independent streams' words of 100 (the default replications) or 256
// replicates at one marker step (three lanes of Philox4x32-10 each), with each
// word kernel this processor runs.
void PhiloxWords(benchmark::State& state) {
  const auto kernel = static_cast<WordKernel>(state.range(0));
  const std::vector<WordKernel> kernels = wordKernelsOfThisProcessor();
  if (std::find(kernels.begin(), kernels.end(), kernel) == kernels.end()) {
    state.SkipWithError("kernel not available on this processor");
    return;
  }
  const auto kReplicates = static_cast<std::size_t>(state.range(1));
  std::vector<std::uint32_t> words(3 * kReplicates);
  const IndependentStream stream(23, StreamPhase::kIndividualTests, 1234);
  std::uint32_t step = 0;
  for (auto _ : state) {
    replicateWords(stream, step++, 0, kReplicates,
                   WordLanes{words.data(), words.data() + kReplicates, words.data() + 2 * kReplicates}, kernel);
    benchmark::DoNotOptimize(words.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kReplicates));
}
BENCHMARK(PhiloxWords)
    ->ArgsProduct({{static_cast<std::int64_t>(WordKernel::kPortable), static_cast<std::int64_t>(WordKernel::kAvx2),
                    static_cast<std::int64_t>(WordKernel::kAvx512)},
                   {100, 256}});

}  // namespace

BENCHMARK_MAIN();
