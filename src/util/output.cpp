/*
 * Formats messages into the report or onto the console, keeping console text apart from a live
 * progress line. Both console writers share one helper, which holds the live line's lock from the
 * erasing until the message is flushed; the report takes neither lock nor flush.
 */
#include "util/output.h"

#include <cstdarg>

namespace ostrel {

void writeReport(const OutputChannels& out, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vfprintf(out.report, format, args);
  va_end(args);
}

void eraseLiveLine(LiveLine& line) {
  if (!line.shown) return;
  // Back to the first column, then the terminal's sequence for erasing to the end of the line.
  std::fputs("\r\x1b[K", line.terminal);
  std::fflush(line.terminal);
  line.shown = false;
}

namespace {

void writeOnConsole(const OutputChannels& out, const char* format, va_list args) {
  if (out.liveLine == nullptr) {
    std::vfprintf(out.console, format, args);
    std::fflush(out.console);
    return;
  }
  const std::lock_guard<std::mutex> guard(out.liveLine->lock);
  eraseLiveLine(*out.liveLine);
  std::vfprintf(out.console, format, args);
  std::fflush(out.console);
}

}  // namespace

void writeConsole(const OutputChannels& out, const char* format, ...) {
  if (out.console == nullptr) return;
  va_list args;
  va_start(args, format);
  writeOnConsole(out, format, args);
  va_end(args);
}

void writeProgress(const OutputChannels& out, const char* format, ...) {
  if (!progressOnConsole(out)) return;
  va_list args;
  va_start(args, format);
  writeOnConsole(out, format, args);
  va_end(args);
}

}  // namespace ostrel
