#pragma once
#include <cstdio>

namespace ostrel {

// Flushes the report and tells whether every write to it succeeded.
bool flushReport(std::FILE* report);

// The end of every run. Flushes the report first, so a report file is complete
// on disk while the prompt waits; if any write to the report failed, says so on
// the console. Then writes the prompt and reads words from standard input until
// the word is exactly "quit", and returns the run's exit status: 8, or 1 when
// the report could not be written. At end of input it returns as if quit had
// been typed. `failed`: the run could not go on (its data could not be read), status 1.
// The prompt and the message go to `console`, the words come from `in`.
[[nodiscard]] int waitForQuit(std::FILE* report, std::FILE* in, std::FILE* console, bool failed = false);

}  // namespace ostrel
