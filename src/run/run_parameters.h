#pragma once
#include <cstdio>
#include <string>

#include "analysis/analysis_settings.h"

namespace ostrel {

// The answers of the dialogue, with the data and report streams already open.
struct RunParameters {
  std::FILE* inputFile = stdin;    // the data stream
  std::string dataPath;            // the data file's name as given; empty for standard input
  std::FILE* outputFile = stdout;  // the report stream
  int printData = 0;               // 1: list the data in the report
  std::string comment;             // at most kMaxCommentLength bytes
  // Generations, replications, the significance level, threads, streams, the seed and
  // the shard work, as the analyses take them; the dialogue and the command line fill them in.
  AnalysisSettings analysis;
};

}  // namespace ostrel
