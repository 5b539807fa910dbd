#include "convert/version.h"

#ifndef OSTREL_CONVERT_VERSION
#define OSTREL_CONVERT_VERSION "unknown"
#endif

namespace ostrel::convert {

std::string_view converterVersion() { return OSTREL_CONVERT_VERSION; }

}  // namespace ostrel::convert
