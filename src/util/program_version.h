#pragma once
#include <string_view>

namespace ostrel {

// The project's version as the build states it: one value for both programs'
// --version, the run record and the converter's output header.
std::string_view programVersion();

}  // namespace ostrel
