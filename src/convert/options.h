#pragma once

#include <string>
#include <vector>

#include "convert/genepop_reader.h"
#include "convert/structure_reader.h"

namespace ostrel::convert {

enum class SourceFormat { detect, genepop, structure };

// The command line, as parseOptions understands it.
struct Options {
  bool help = false;
  bool version = false;
  std::string input;   // "-" reads standard input
  std::string output;  // empty or "-": standard output
  SourceFormat from = SourceFormat::detect;
  bool renameMarkers = false;

  PopulationNaming populationNaming = PopulationNaming::popLine;
  std::string genepopOption;  // the first GENEPOP-only option given, to refuse it for STRUCTURE input

  StructureLayout structure;
  std::string structureOption;  // the first STRUCTURE-only option given, to refuse it for GENEPOP input
};

// Parses the arguments after the program name. Options and INPUT may come in any order; "--"
// ends the options; "--name=value" and "--name value" are both accepted, and "-oFILE" too.
// Throws a usage error for an unknown option, a missing or bad value, no INPUT, or two INPUTs.
// With --help or --version the rest of the line is not checked.
Options parseOptions(const std::vector<std::string>& args);

// The text of --help.
std::string helpText();

}  // namespace ostrel::convert
