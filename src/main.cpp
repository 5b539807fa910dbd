#include <cstdio>
#include <cstdlib>
#include <new>

#include "run/batch_run.h"
#include "util/exit_status.h"

int main(int argc, char** argv) {
  try {
    return ostrel::runProgram(argc, argv);
  } catch (const std::bad_alloc&) {
    // The interactive run: the console's words and status; a batch run catches its own.
    std::fputs("\n *** Not enough memory for these data. ***\n", stdout);
    std::fflush(stdout);
    std::_Exit(ostrel::kExitFailure);
  }
}
