#pragma once
// No file a batch run writes may be a file it reads (the data, a PLINK set's
// .bim and .fam, the population map and order, a merge's parts) or another file
// it writes: compared by the file they lead to, before anything is read or written.
#include <optional>
#include <string>

#include "cli/batch_options.h"

namespace ostrel {

// The first clash, as a usage message without the program's name
// ("--html 'd.txt' is the data file"), or nothing when every file is distinct.
std::optional<std::string> findOutputClash(const BatchOptions& options);

}  // namespace ostrel
