/*
 * Queries the processor for three instruction-set extensions on the first call and hands out one
 * kept answer; the function-local static is initialized once even when threads race to it.
 */
#include "model/processor_features.h"

namespace ostrel {
namespace {

ProcessorFeatures askProcessor() {
  ProcessorFeatures features;
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  features.avx2 = __builtin_cpu_supports("avx2");
  features.bmi2 = __builtin_cpu_supports("bmi2");
  features.avx512f = __builtin_cpu_supports("avx512f");
#endif
  return features;
}

}  // namespace

const ProcessorFeatures& processorFeatures() {
  static const ProcessorFeatures features = askProcessor();
  return features;
}

}  // namespace ostrel
