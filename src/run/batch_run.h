#pragma once
#include <chrono>

#include "cli/batch_options.h"

namespace ostrel {

// One batch run, `ostrel [OPTIONS] DATA`: the same loading and report as the
// interactive run with the equivalent answers, with no questions and no final
// prompt. Standard output carries the report when it goes there and nothing
// else; warnings and errors go to standard error, prefixed "ostrel: ". A report
// file appears under its name only when complete. Returns the exit status
// (util/exit_status.h): the one place a batch run's Error is shown. The wall time the tables
// and the page state counts from `programStart`.
int runBatch(const BatchOptions& options,
             std::chrono::steady_clock::time_point programStart = std::chrono::steady_clock::now());

// The whole program: the interactive run without arguments, else the command line.
int runProgram(int argc, const char* const* argv);

}  // namespace ostrel
