#pragma once
// What this processor offers the vector kernels, asked in one place: the draw
// kernels and the word kernels list what they can run from it.
namespace ostrel {

// All false where the build has no x86 kernels.
struct ProcessorFeatures {
  bool avx2 = false;
  bool bmi2 = false;
  bool avx512f = false;
};

// Asked of the processor once, on the first call.
const ProcessorFeatures& processorFeatures();

}  // namespace ostrel
