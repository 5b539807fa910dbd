#pragma once
#include <cstdio>

namespace ostrel {

constexpr int kExitStatusDone = 8;
constexpr int kExitStatusFailure = 1;

// Flushes the report and tells whether every write to it succeeded.
bool flushReport(std::FILE* report);

// The end of every run. Flushes the report first, so a report file is complete
// on disk while the prompt waits; if any write to the report failed, says so on
// the console. Then writes the prompt and reads words from standard input until
// the word is exactly "quit", and ends the process: status 8, or 1 when the
// report could not be written. At end of input it ends as if quit had been typed.
// `failed`: the run could not go on (its data could not be read), status 1.
[[noreturn]] void waitForQuit(std::FILE* report, bool failed = false);

}  // namespace ostrel
