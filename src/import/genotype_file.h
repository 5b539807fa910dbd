#pragma once
// ostrel's own reading of VCF, BCF and PLINK 1 binary files: the converter's
// readers hand their calls to the compact store rather than to lines of text,
// so a direct run sees exactly the data `ostrel-convert` would have written.
#include <cstdio>
#include <optional>
#include <string>

#include "data/genotype_data.h"
#include "data/genotype_loader.h"
#include "util/error.h"

namespace ostrel {

enum class GenotypeFileKind {
  kText,      // ostrel's own data file (or anything else): the two-pass text loader reads it
  kVariants,  // VCF, VCF.gz or BCF
  kPlink,     // PREFIX.bed/.bim/.fam, named by its .bed
};

// What shapes the data read, as the converter's options of the same names do.
struct GenotypeFileOptions {
  std::string path;
  std::string popmap;  // a file of "sample population" lines; "fam" (PLINK): the .fam's family IDs; empty: pop1
  bool passOnly = false;
  bool renameMarkers = false;
  int threads = 1;  // htslib's decompression threads for compressed VCF and BCF
};

// A .bed by its name; VCF or BCF by its first bytes. Standard input ("-") and
// files that cannot be read count as text (the text path reports them).
GenotypeFileKind genotypeFileKind(const std::string& path);

// Reads the file into the data and writes the converter's summary of what was
// kept and left out to `messages`, each line starting with "ostrel: ". Every
// fault is an Error naming the file, the line, record or byte offset and what
// was expected (status 1; 2 for a file that cannot be read). `checkRunSize`,
// when given, is asked whether the data fit in memory as they are read (see
// GenotypeBuilder::checkSizeWith); an Error it returns ends the reading.
Result<GenotypeData> readGenotypeFile(const GenotypeFileOptions& options, std::FILE* messages,
                                      const RunSizeCheck& checkRunSize = {});

}  // namespace ostrel
