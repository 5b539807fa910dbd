#include "util/output.h"

#include <cstdarg>

namespace ostrel {

void writeReport(const OutputChannels& out, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vfprintf(out.report, format, args);
  va_end(args);
}

void writeConsole(const OutputChannels& out, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vfprintf(out.console, format, args);
  va_end(args);
  std::fflush(out.console);
}

void writeProgress(const OutputChannels& out, const char* format, ...) {
  if (!progressOnConsole(out)) return;
  va_list args;
  va_start(args, format);
  std::vfprintf(out.console, format, args);
  va_end(args);
  std::fflush(out.console);
}

}  // namespace ostrel
