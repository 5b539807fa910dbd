// ostrel with the plainly written engine: the same dialogue, report and exit
// status, far more slowly.
#include <cstdio>
#include <cstdlib>
#include <new>

#include "oracle/straightforward_engine.h"
#include "run/run_driver.h"
#include "util/exit_status.h"

int main() {
  try {
    return ostrel::runOstrel(ostrel::oracle::straightforwardEngine());
  } catch (const std::bad_alloc&) {
    std::fputs("\n *** Not enough memory for these data. ***\n", stdout);
    std::fflush(stdout);
    std::_Exit(ostrel::kExitFailure);
  }
}
