#pragma once
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>

#include "data/genotype_data.h"
#include "util/error.h"
#include "util/stream_spool.h"

namespace ostrel {

// Reads the genotype data stream twice: the first pass numbers individuals,
// populations, markers and the alleles of every marker; then
// `allocateRunStorage` is called once, so every array of the run gets its final
// size from the counts; the second pass stores populations and genotypes. A
// later line overwrites an earlier one. Comment lines ("%" first) and empty
// lines are skipped; lines with fewer than five fields are counted and passed
// over. A named file is read twice from disk; standard input and other streams
// that cannot be repositioned are first copied to an anonymous temporary file
// from `openTemporary` and read twice from there, so memory does not grow with
// the data. When that copy cannot be made (no temporary folder, a full disk),
// nothing is loaded, `allocateRunStorage` is not called and the Error says
// why. Closes the stream afterwards, except standard input, which is left at
// its end.
//
// `checkRunSize`, when given, is called after the first pass and before anything
// is allocated, with the counts and the bytes the genotype store will take; an
// Error it returns ends the loading (the stream closed as above).
using RunSizeCheck = std::function<std::optional<Error>(const GenotypeData& counted, std::uint64_t genotypeBytes)>;

Result<GenotypeData> loadGenotypeData(std::FILE* input,
                                      const std::function<void(const GenotypeData&)>& allocateRunStorage = {},
                                      TemporaryFileOpener openTemporary = std::tmpfile,
                                      const RunSizeCheck& checkRunSize = {});

}  // namespace ostrel
