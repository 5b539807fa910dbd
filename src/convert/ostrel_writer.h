#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "convert/genotype_table.h"

namespace ostrel::convert {

struct ConversionCounts {
  std::size_t individualsRead = 0;
  std::size_t individualsWritten = 0;  // those with at least one typed genotype
  std::size_t populationsWritten = 0;
  std::size_t markers = 0;
  std::size_t genotypesWritten = 0;
  std::size_t genotypesMissing = 0;      // both alleles missing
  std::size_t genotypesHalfMissing = 0;  // one allele missing
  std::string firstUntypedIndividual;    // an example for the warning about individuals left out
};

struct OstrelData {
  std::string text;
  ConversionCounts counts;
};

// `text` as one '%' comment line of the output's header, with its line end; a line end or other
// control character in it becomes a blank, so a title can never start a line ostrel reads as data.
std::string commentLine(std::string_view text);

// The output's first line: the converter's version, the source's name and its format.
std::string provenanceLine(std::string_view sourceName, std::string_view format);

// Renders the table as ostrel's genotype data file: '%' header lines naming `sourceName` and the
// format, then "individual population marker allele1 allele2" with single blanks and LF,
// individuals in source order and markers in locus order. A genotype with a missing allele gives
// no line. The table's names must already be ostrel-safe (applyOstrelNaming).
OstrelData renderOstrelData(const GenotypeTable& table, std::string_view sourceName);

}  // namespace ostrel::convert
