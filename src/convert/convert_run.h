#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "convert/vcf_conversion.h"

namespace ostrel::convert {

// Runs ostrel-convert with the arguments after the program name and returns its exit status
// (util/exit_status.h). The converted data go to `out` when there is no -o (or "-o -"), else to the
// named file, either only if the whole conversion succeeds. --help and --version print to `out`;
// errors and the conversion summary go to `err`. INPUT "-" reads the file descriptor
// `standardInput` (0 in the program; it is left open). Turns htslib's own messages off. Never
// throws.
int runConvert(const std::vector<std::string>& args, int standardInput, std::ostream& out, std::ostream& err);

// The summary of a VCF, BCF or PLINK reading on `err`, each line starting with `program`
// ("ostrel-convert: "); `format` as formatName gives it, or "PLINK"; `popmap` the map's path
// (empty: none); `destination` where the genotypes went; `linkage` how the note on linked SNPs
// measured them.
void writeVcfSummary(std::ostream& err, std::string_view program, const std::string& sourceName,
                     const std::string& format, const std::string& popmap, bool passOnly,
                     const std::string& destination, const VcfCounts& counts, const LinkageSettings& linkage);

}  // namespace ostrel::convert
