#pragma once
#include <cstdio>

#include "run/run_parameters.h"
#include "util/error.h"

namespace ostrel {

// Asks the seven questions of a run on `console`, reading one answer line each
// from `in`: data file, report file, data listing, comment, generations,
// replications, significance level. Empty answers give the defaults; numbers
// out of range are brought back with a message; a file that cannot be opened
// is asked for again. Returns with both streams open. When `in` ends before
// every question is answered, returns the Error for the caller to show (status
// 1), with the files it opened closed again.
Result<RunParameters> askParameters(std::FILE* in = stdin, std::FILE* console = stdout);

// The significance level answer applied to `answers.level`/`alphaDivisor`,
// given the replications already settled; writes its message when it resets.
void settleSignificanceLevel(RunAnswers& answers, double level, std::FILE* console);

}  // namespace ostrel
