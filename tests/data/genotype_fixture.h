// Helpers shared by the tests of the data subsystem: load genotype data from
// text the way the program does, from a named file or from a pipe.
#pragma once
#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <thread>

#include "data/genotype_loader.h"
#include "data/population_counts.h"
#include "support/program_run.h"

namespace ostrel::testing {

// The sample file: three individuals, two populations, two markers.
inline const std::string kSampleFile =
    "% sample: three individuals, two populations, two markers\n"
    "a1 north L1 120 124\n"
    "a1 north L2 7 7\n"
    "b2 north L1 124 128\n"
    "c3 south L1 120 120\n"
    "c3 south L2 9 7\n";

// Writes `content` to a file and loads it through fopen, as a named data file.
// When `counts` is given, its storage is allocated between the passes, as the
// run does.
inline GenotypeData loadFromFile(const std::string& content, PopulationCounts* counts = nullptr) {
  TempDir dir;
  const auto path = dir.path() / "data.txt";
  writeFile(path, content);
  std::FILE* file = std::fopen(path.c_str(), "r");
  if (file == nullptr) throw std::runtime_error("cannot open " + path.string());
  return *loadGenotypeData(file, [&](const GenotypeData& loaded) {
    if (counts != nullptr) allocatePopulationCounts(loaded, *counts);
  });
}

// Loads `content` from the read end of a pipe, which cannot be repositioned;
// a thread feeds it, so content larger than the pipe's buffer works too.
inline GenotypeData loadFromPipe(const std::string& content) {
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
  std::thread writer([&content, out = fds[1]] {
    std::size_t done = 0;
    while (done < content.size()) {
      const ssize_t wrote = write(out, content.data() + done, content.size() - done);
      if (wrote <= 0) break;
      done += static_cast<std::size_t>(wrote);
    }
    close(out);
  });
  std::FILE* in = fdopen(fds[0], "r");
  GenotypeData data = *loadGenotypeData(in);
  writer.join();
  return data;
}

// Builds the population tables the way the run does: members, then counts.
inline GenotypeData loadWithCounts(const std::string& content, PopulationCounts& counts) {
  GenotypeData data = loadFromFile(content, &counts);
  buildPopulationMembers(data, counts);
  countAlleles(data, counts);
  return data;
}

}  // namespace ostrel::testing
