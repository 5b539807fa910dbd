#pragma once

#include <string>

#include "convert/call_sink.h"
#include "convert/population_map.h"
#include "convert/vcf_conversion.h"

namespace ostrel::convert {

// `--popmap fam`: the populations are the .fam's family IDs.
inline constexpr const char* kFamPopulations = "fam";

struct PlinkSettings {
  const PopulationMap* populationMap = nullptr;  // nullptr: populations from famPopulations or pop1
  bool famPopulations = false;                   // each sample in the population of its .fam family column
  bool renameMarkers = false;                    // map '*' in marker names to '_'
};

// True when `path` names a PLINK 1 binary set by its .bed.
bool isPlinkBed(const std::string& path);

// Reads the PLINK 1 binary set PREFIX.bed/.bim/.fam named by `bedPath` and hands its calls to
// `sink` as the VCF reader does, marker by marker in the .bim's order and, within a marker, in
// the .fam's sample order:
//  - Samples: the .fam's individual IDs (column 2), each at most once; kept and named as in a VCF.
//  - Markers: the .bim's ID (column 2), or CHROM_POS when it is '.'; named as in a VCF.
//  - Alleles: 0 for the .bim's second allele (column 6, the reference as VCF tools write it),
//    1 for its first (column 5); a heterozygote is 0/1, a missing call gives none.
// The .bed must be SNP-major (magic bytes 6c 1b 01) and hold exactly 3 + markers x
// ceil(samples / 4) bytes. Every fault is a data error naming the file, the line or byte offset
// and what was expected; a file that cannot be read is a usage error. The counts use the VCF's
// fields: samples, records (markers of the .bim), and what was kept and left out.
VcfCounts readPlink(const std::string& bedPath, const PlinkSettings& settings, CallSink& sink);

// The same reading written as ostrel's data file (header lines, then one line per call), as
// convertVcf writes a VCF's.
VcfCounts convertPlink(const std::string& bedPath, const PlinkSettings& settings, StagedFile& output);

}  // namespace ostrel::convert
