/*
 * Returns the version macro the build defines, or "unknown" without one.
 */
#include "util/program_version.h"

#ifndef OSTREL_VERSION
#define OSTREL_VERSION "unknown"
#endif

namespace ostrel {

std::string_view programVersion() { return OSTREL_VERSION; }

}  // namespace ostrel
