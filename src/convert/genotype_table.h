#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace ostrel::convert {

// What a reader makes of a GENEPOP or STRUCTURE file, before ostrel's naming rules are applied.
// Names are kept as the source wrote them (trimmed); output_naming makes them fit ostrel.

// One diploid genotype; an allele the source marks as missing is empty. Allele codes are the
// source's text exactly ("091" stays "091"), in the order written.
struct Genotype {
  std::optional<std::string> first;
  std::optional<std::string> second;
};

struct Individual {
  std::string name;
  std::string population;
  std::size_t line = 0;             // the individual's (first) line in the source, for messages
  std::vector<Genotype> genotypes;  // one per marker, in the order of GenotypeTable::markers
};

struct Marker {
  std::string name;
  std::size_t line = 0;  // where the source names it; 0 for names the converter makes up (L1, L2, ...)
};

struct GenotypeTable {
  std::string format;              // "GENEPOP" or "STRUCTURE"
  std::vector<std::string> notes;  // facts about the source for the output's % header
  std::vector<Marker> markers;
  std::vector<Individual> individuals;  // in the source's order
  std::size_t lastLine = 0;             // the source's last line, for messages about the whole file
  std::vector<std::string> warnings;    // doubts about the reading that do not stop the conversion
};

}  // namespace ostrel::convert
