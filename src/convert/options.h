#pragma once

#include <string>
#include <vector>

#include "convert/genepop_reader.h"
#include "convert/structure_reader.h"

namespace ostrel::convert {

enum class SourceFormat { detect, genepop, structure, vcf, plink };

// The command line, as parseOptions understands it.
struct Options {
  bool help = false;
  bool version = false;
  std::string input;   // "-" reads standard input
  std::string output;  // empty or "-": standard output
  SourceFormat from = SourceFormat::detect;
  bool renameMarkers = false;

  PopulationNaming populationNaming = PopulationNaming::popLine;
  std::string genepopOption;  // the first GENEPOP-only option given, to refuse it for other input

  StructureLayout structure;
  std::string structureOption;  // the first STRUCTURE-only option given, to refuse it for other input

  std::string popmap;     // the population map of VCF samples; empty: every sample in pop1
  bool passOnly = false;  // keep only VCF records whose FILTER is PASS or '.'
  std::string vcfOption;  // the first VCF-only option given, to refuse it for other input
};

// Parses the arguments after the program name. Options and INPUT may come in any order; "--"
// ends the options; "--name=value" and "--name value" are both accepted, and "-oFILE" too; an
// option given twice keeps its last value. Throws a usage error for an unknown option, a missing
// or bad value, a value given to a flag, no INPUT, or two INPUTs. With --help or --version the
// values and the INPUT are not checked.
Options parseOptions(const std::vector<std::string>& args);

// The text of --help.
std::string helpText();

}  // namespace ostrel::convert
