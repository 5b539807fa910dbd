#pragma once

#include <cstddef>
#include <string>

#include "convert/genotype_table.h"
#include "convert/text_source.h"

namespace ostrel::convert {

// The column layout of a STRUCTURE file, as its parameter file would state it. The columns before
// the loci come in this order when present: label, popdata, popflag, locdata, phenotype, extra.
struct StructureLayout {
  bool oneRow = false;  // both alleles on one row (default: two rows per individual)
  bool label = true;
  bool popData = true;
  bool popFlag = false;
  bool locData = false;
  bool phenotype = false;
  std::size_t extraCols = 0;
  bool markerNames = false;  // the first row names the loci
  std::string missing = "-9";
};

// Number of columns before the first allele.
std::size_t leadingColumns(const StructureLayout& layout);

// Describes the layout in words for messages and the output header, e.g.
// "two rows per individual; columns label, popdata, popflag before the loci; missing -9".
std::string describeLayout(const StructureLayout& layout);

// Reads a STRUCTURE file in `layout`. Without a locus-name row the loci are named L1, L2, ...
// and their number follows from the first data row; individuals without a label are named
// ind1, ind2, ...; without popdata everybody is in population pop1. Alleles must be whole numbers
// (STRUCTURE's own rule, which also catches a layout that does not match the file); an allele
// equal to `missing` is missing. Throws a data error naming the line for any mismatch.
GenotypeTable readStructure(const TextSource& source, const StructureLayout& layout);

}  // namespace ostrel::convert
