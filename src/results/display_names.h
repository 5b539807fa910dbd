#pragma once
// The names of populations and individuals as the tables and the page show
// them: each output escapes them its own way (control bytes in a table, markup
// on the page).
#include <cstdint>
#include <string_view>

#include "results/run_results.h"

namespace ostrel {

// Population p and individual i, counted from 0, by their names in the data.
std::string_view populationName(const ResultsInput& input, std::int32_t p);
std::string_view individualName(const ResultsInput& input, std::int32_t i);

}  // namespace ostrel
