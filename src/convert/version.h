#pragma once

#include <string_view>

namespace ostrel::convert {

// The project's version, as the build states it; shown by --version and in the output header.
std::string_view converterVersion();

}  // namespace ostrel::convert
