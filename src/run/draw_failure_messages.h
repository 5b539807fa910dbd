#pragma once
#include <cstdio>

#include "model/genotype_simulation.h"

namespace ostrel {

// The two lines a failed genotype draw prints on the console: the last interval
// examined (a pure draw only) and the number that fell outside every interval.
void writeDrawFailureMessages(std::FILE* console, const DrawFailure& failure);

}  // namespace ostrel
