#pragma once

#include <optional>
#include <string>

namespace ostrel {

// A data file in another program's format that ostrel-convert turns into ostrel's own.
struct ForeignFormatHint {
  std::string format;   // "GENEPOP", "STRUCTURE", "VCF", "VCF (bgzip-compressed)", "VCF (gzip-compressed)" or "BCF"
  std::string command;  // the ostrel-convert command line that converts the file, ready to copy
  bool needsPopulationMap = false;  // VCF and BCF: `command` holds the word POPMAP, to be replaced by
                                    // the user's file of "sample population" lines
  bool columnsGuessed = false;      // STRUCTURE: `command` declares the columns the file appears to have
                                    // (--one-row, --markernames, --popflag), which its parameter file settles
  bool decompressFirst = false;     // gzip or bgzip around text (format "gzip-compressed"): `command`
                                    // decompresses it beside itself, for ostrel or ostrel-convert
};

// Tells whether the data file `path` is recognisably GENEPOP, STRUCTURE, VCF or BCF rather than ostrel's own
// data, and if so, how to convert it; or compressed text (ostrel's data gzipped, say), and how to
// decompress it: ostrel reads plain text only, and would take the compressed bytes for lines. VCF and BCF are
// recognised by htslib from their first bytes (bgzip and BCF by their magic bytes), GENEPOP by its layout in the file's
// first megabyte: a title, locus names, a 'Pop' line, then an individual "name, genotypes" whose genotypes are all
// numbers of 4 or 6 digits; STRUCTURE by its rows of whole numbers (see recogniseStructure). Files of ostrel's own
// format never fit. Only regular files are looked at: "-" (standard input), a pipe or a device, and a file that cannot
// be opened give nothing, so no byte is taken away from the run that reads them afterwards.
//
// The command converts into a file beside the input, named after it with ".txt" (".ostrel.txt"
// if that is the input's own name), with both paths quoted for a POSIX shell where needed:
//   ostrel-convert nancycats.gen -o nancycats.txt
//   ostrel-convert --popflag nancycats.str -o nancycats.txt
//   ostrel-convert calls.vcf.gz --popmap POPMAP -o calls.txt
std::optional<ForeignFormatHint> recogniseForeignFormat(const std::string& path);

}  // namespace ostrel
