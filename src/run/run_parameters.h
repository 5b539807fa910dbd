#pragma once
#include <cstdio>
#include <optional>
#include <string>

#include "analysis/engine_tuning.h"
#include "analysis/run_answers.h"
#include "import/genotype_file.h"

namespace ostrel {

// The answers of the dialogue, with the data and report streams already open.
struct RunParameters {
  std::FILE* inputFile = stdin;                     // the data stream
  std::string dataPath;                             // the data file's name as given; empty for standard input
  std::optional<GenotypeFileOptions> genotypeFile;  // VCF, BCF or PLINK read directly, in place of inputFile
  std::FILE* readingMessages = stderr;              // what that reading kept and left out; nullptr: nothing
  std::FILE* outputFile = stdout;                   // the report stream
  bool listData = false;                            // list the data in the report
  std::string comment;                              // at most kMaxCommentLength bytes
  // What the user decided; the dialogue and the command line fill it in.
  RunAnswers answers;
  // How the engine runs: the run settles the threads, tests and benchmarks the rest.
  EngineTuning tuning;
};

}  // namespace ostrel
