#include "run/final_prompt.h"

#include <cstdlib>
#include <string>

namespace ostrel {
namespace {

bool isWordEnd(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Reads one word: skips blanks, tabs and line ends, then takes the run of
// characters up to the next one. False at end of input with no word.
bool readWord(std::FILE* in, std::string& word) {
  word.clear();
  int c = std::getc(in);
  while (c != EOF && isWordEnd(c)) c = std::getc(in);
  if (c == EOF) return false;
  while (c != EOF && !isWordEnd(c)) {
    word.push_back(static_cast<char>(c));
    c = std::getc(in);
  }
  return true;
}

}  // namespace

bool flushReport(std::FILE* report) {
  const bool flushed = std::fflush(report) == 0;
  return flushed && !std::ferror(report);
}

void waitForQuit(std::FILE* report, bool failed) {
  const bool reportComplete = flushReport(report);
  if (!reportComplete) {
    std::fputs("\n *** Error: the report could not be written completely. ***\n", stdout);
  }
  const int status = reportComplete && !failed ? kExitStatusDone : kExitStatusFailure;
  std::string word;
  for (;;) {
    std::fputs("\ntype \"quit\" to close program>>  ", stdout);
    std::fflush(stdout);
    if (!readWord(stdin, word) || word == "quit") std::exit(status);
  }
}

}  // namespace ostrel
