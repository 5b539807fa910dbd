#pragma once
// Every file a batch run writes goes into a folder that must exist, be a folder and take new
// files; these are checked before anything is read, so a mistake in a name costs no run. The
// tables folder itself may be missing (the run creates it), but not be a file or lie under one.
#include <optional>
#include <string>

#include "cli/batch_options.h"

namespace ostrel {

// Why `target`, a file to be written (a report, a page, a partial file), could not be put in
// place, in the words ostrel uses ("no such folder", "it is a folder", "'d' is not a folder",
// "no permission to write in the folder 'd'"); nothing when it can. A device or a pipe is
// written into, not replaced, and needs no folder.
std::optional<std::string> outputFileProblem(const std::string& target);

// The same for the tables folder, which is created with its missing parents.
std::optional<std::string> outputFolderProblem(const std::string& folder);

// The first output of `options` that cannot be written, as a full message ("cannot create the
// report 'r/x.txt': no such folder"), worded as the failure at the end of a run would be.
std::optional<std::string> findUnwritableOutput(const BatchOptions& options);

}  // namespace ostrel
