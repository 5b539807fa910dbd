#pragma once
#include <cstdio>

#include "data/genotype_data.h"
#include "data/population_counts.h"

namespace ostrel {

// Lists every typed genotype, population by population and member by member,
// when listData is set; writes nothing otherwise. Names are cut to 7 characters.
void writeDataListing(const GenotypeData& data, const PopulationCounts& counts, std::FILE* report, bool listData);

}  // namespace ostrel
