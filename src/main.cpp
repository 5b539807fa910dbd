#include <cstdio>
#include <cstdlib>
#include <new>

#include "run/final_prompt.h"
#include "run/run_driver.h"

int main() {
  try {
    ostrel::runOstrel();
  } catch (const std::bad_alloc&) {
    std::fputs("\n *** Not enough memory for these data. ***\n", stdout);
    std::fflush(stdout);
    std::_Exit(ostrel::kExitStatusFailure);
  }
}
