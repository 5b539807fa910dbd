#include "run/final_prompt.h"

#include <string>

#include "util/exit_status.h"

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

int waitForQuit(std::FILE* report, std::FILE* in, std::FILE* console, bool failed) {
  const bool reportComplete = flushReport(report);
  if (!reportComplete) {
    std::fputs("\n *** Error: the report could not be written completely. ***\n", console);
  }
  const int status = reportComplete && !failed ? kExitInteractiveDone : kExitFailure;
  std::string word;
  for (;;) {
    std::fputs("\ntype \"quit\" to close program>>  ", console);
    std::fflush(console);
    if (!readWord(in, word) || word == "quit") return status;
  }
}

}  // namespace ostrel
