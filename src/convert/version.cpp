/*
 * Passes on the program-wide version, so the converter keeps none of its own.
 */
#include "convert/version.h"

#include "util/program_version.h"

namespace ostrel::convert {

std::string_view converterVersion() { return programVersion(); }

}  // namespace ostrel::convert
