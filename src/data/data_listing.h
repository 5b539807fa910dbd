#pragma once
#include <cstdio>

#include "data/genotype_data.h"
#include "data/population_counts.h"

namespace ostrel {

// Lists every typed genotype, population by population and member by member,
// when printData is 1; writes nothing otherwise. Names are cut to 7 characters.
void writeDataListing(const GenotypeData& data, const PopulationCounts& counts, std::FILE* report, int printData);

}  // namespace ostrel
