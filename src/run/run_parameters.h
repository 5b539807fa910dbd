#pragma once
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "analysis/analysis_settings.h"

namespace ostrel {

// The answers of the dialogue, with the data and report streams already open.
struct RunParameters {
  std::FILE* inputFile = stdin;                          // the data stream
  std::string dataPath;                                  // the data file's name as given; empty for standard input
  std::FILE* outputFile = stdout;                        // the report stream
  int printData = 0;                                     // 1: list the data in the report
  std::string comment;                                   // at most kMaxCommentLength bytes
  std::int32_t generationClasses = kDefaultGenerations;  // G: generation classes 0 ... G - 1 (at most 5, may be <= 0)
  std::int32_t replications = kDefaultReplications;      // R: 100 ... 10000
  double alpha = kDefaultAlpha;
  std::int32_t alphaDivisor = kDefaultAlphaDivisor;  // integer part of 1/alpha, 1 ... R
  std::int32_t threads = 1;                          // not asked: worker threads for the simulations
  std::optional<std::int32_t> seed;  // batch --seed: another start of the random numbers, named in the report
  RandomStreams streams = RandomStreams::kExact;  // batch --streams
  ShardWork* shardWork = nullptr;                 // batch --shard or --merge
};

}  // namespace ostrel
