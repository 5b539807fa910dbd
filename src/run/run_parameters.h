#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

namespace ostrel {

constexpr std::int32_t kMaxGenerationsInPast = 4;
constexpr std::int32_t kMaxGenerations = kMaxGenerationsInPast + 1;
constexpr std::int32_t kMinReplications = 100;
constexpr std::int32_t kMaxReplications = 10000;
constexpr std::int32_t kDefaultReplications = 100;
constexpr double kDefaultAlpha = 0.05;
constexpr std::int32_t kDefaultAlphaDivisor = 20;
constexpr std::size_t kMaxCommentLength = 100;

// The answers of the dialogue, with the data and report streams already open.
struct RunParameters {
  std::FILE* inputFile = stdin;   // the data stream
  std::FILE* outputFile = stdout; // the report stream
  int printData = 0;              // 1: list the data in the report
  std::string comment;            // at most kMaxCommentLength characters
  std::int32_t generations = 1;   // G: generation classes 0 ... G - 1 (at most 5, may be <= 0)
  std::int32_t replications = kDefaultReplications;  // R: 100 ... 10000
  double alpha = kDefaultAlpha;
  std::int32_t alphaDivisor = kDefaultAlphaDivisor;   // integer part of 1/alpha, 1 ... R
  std::int32_t threads = 1;       // not asked: worker threads for the simulations
};

}  // namespace ostrel
