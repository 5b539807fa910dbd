/*
 * Sets up signal cleanup of staged files before runConvert starts, and passes it an empty list if
 * argc is 0.
 */
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "convert/convert_run.h"
#include "util/staged_file.h"

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  ostrel::removeStagedFilesOnSignals();
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
  return ostrel::convert::runConvert(args, STDIN_FILENO, std::cout, std::cerr);
}
