/*
 * Looks up display names, shifting the callers' indices from 0 to the count from 1 that nameOf is
 * given.
 */
#include "results/display_names.h"

namespace ostrel {

std::string_view populationName(const ResultsInput& input, std::int32_t p) {
  return nameOf(input.data.populationNames, p + 1);
}

std::string_view individualName(const ResultsInput& input, std::int32_t i) {
  return nameOf(input.data.individualNames, i + 1);
}

}  // namespace ostrel
