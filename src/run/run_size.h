#pragma once
// Whether a run's data fit in memory, judged after the first pass over the data
// and before anything is allocated: a small file of names can imply an enormous
// run (every individual typed at a marker of its own), and allocating it would
// bring down the machine, and on a shared node other people's jobs with it.
#include <cstdint>
#include <optional>
#include <string>

#include "data/genotype_data.h"
#include "util/error.h"

namespace ostrel {

struct RunSize {
  std::uint64_t genotypeBytes = 0;  // the genotype store
  std::uint64_t countBytes = 0;     // allele counts and typed members per population and marker
  std::uint64_t tableBytes = 0;     // the tests' genotype tables, one set per thread
  std::uint64_t resultBytes = 0;    // the individual rows kept for the tables and the page
  std::uint64_t tests = 0;          // pair tests and tests of individuals
  std::uint64_t testBytes = 0;      // their schedule, outcomes and powers
  std::uint64_t total() const { return genotypeBytes + countBytes + tableBytes + resultBytes + testBytes; }
};

// The memory of the run's largest arrays from the counts of the first pass, as they are laid out
// today (the genotype store's own size comes from the store: storeBytesFor).
RunSize estimateRunSize(const GenotypeData& counted, std::uint64_t genotypeBytes, int generationClasses, int threads,
                        bool keepIndividualRows);

// The memory this process may use: the least of the machine's memory, its cgroup's limit and the
// address-space and data limits (ulimit -v, -d); nullopt when none can be read.
std::optional<std::uint64_t> memoryLimitBytes();

// The Error (status 1) for a run of `size` over the limit, with the estimate and its counts.
std::optional<Error> refuseOversizedRun(const std::string& dataName, const GenotypeData& counted, const RunSize& size,
                                        std::optional<std::uint64_t> limit);

}  // namespace ostrel
