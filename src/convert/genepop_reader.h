#pragma once

#include <string_view>

#include "convert/genotype_table.h"
#include "convert/text_source.h"

namespace ostrel::convert {

// Where a GENEPOP population's name comes from.
enum class PopulationNaming {
  popLine,          // the text after "Pop" on its line, else pop1, pop2, ... by block order
  firstIndividual,  // the name of the block's first individual (a habit of GENEPOP users)
  lastIndividual,   // the name of the block's last individual
};

// Reads a GENEPOP file: the title (line 1), the locus names (one per line or comma-separated) up
// to the first Pop line, then the populations with one "name, g1 g2 ..." line per individual.
// Genotypes have 4 or 6 digits, the same number throughout the file; an all-zero allele is
// missing. Throws a data error naming the line for anything else, haploid genotypes included.
GenotypeTable readGenepop(const TextSource& source, PopulationNaming naming);

}  // namespace ostrel::convert
