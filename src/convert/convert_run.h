#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace ostrel::convert {

// Runs ostrel-convert with the arguments after the program name and returns its exit status
// (util/exit_status.h). The converted data go to `out` when there is no -o (or "-o -"), else to the
// named file, either only if the whole conversion succeeds. --help and --version print to `out`;
// errors and the conversion summary go to `err`. INPUT "-" reads the file descriptor
// `standardInput` (0 in the program; it is left open). Turns htslib's own messages off. Never
// throws.
int runConvert(const std::vector<std::string>& args, int standardInput, std::ostream& out, std::ostream& err);

}  // namespace ostrel::convert
