// Costs of the innermost steps of a run: one random number, one simulated
// genotype at markers of typical sizes, one log-ratio term.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <numeric>
#include <vector>

#include "model/genotype_model.h"
#include "model/genotype_simulation.h"
#include "model/log_ratio.h"
#include "model/uniform_random.h"

namespace {

using namespace ostrel;

void WalkGenerator(benchmark::State& state) {
  UniformRandom rng;
  for (auto _ : state) benchmark::DoNotOptimize(uniformRandom(rng));
}
BENCHMARK(WalkGenerator);

// Counts of 50 typed individuals spread over k alleles.
std::vector<std::int32_t> alleleCounts(std::int32_t k) {
  std::vector<std::int32_t> counts(static_cast<std::size_t>(k), 0);
  for (std::int32_t copy = 0; copy < 100; ++copy) ++counts[static_cast<std::size_t>((copy * 7) % k)];
  return counts;
}

void SimulatePure(benchmark::State& state) {
  const auto k = static_cast<std::int32_t>(state.range(0));
  const std::vector<std::int32_t> counts = alleleCounts(k);
  UniformRandom rng;
  Genotype g;
  DrawFailure failure;
  for (auto _ : state) benchmark::DoNotOptimize(findPure(uniformRandom(rng), counts.data(), k, 50, g, failure));
}
BENCHMARK(SimulatePure)->Arg(2)->Arg(8)->Arg(20)->Arg(35);

void SimulateMixture(benchmark::State& state) {
  const auto k = static_cast<std::int32_t>(state.range(0));
  const std::vector<std::int32_t> countsA = alleleCounts(k);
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
    benchmark::DoNotOptimize(p);
    benchmark::DoNotOptimize(q);
    benchmark::DoNotOptimize(logRatio(p, q));
  }
}
BENCHMARK(LogRatioTerm);

}  // namespace

BENCHMARK_MAIN();
