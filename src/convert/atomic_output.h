#pragma once

#include <string>
#include <string_view>

namespace ostrel::convert {

// Writes `text` to `path` through a temporary file in the same folder that is renamed over `path`
// only once it is complete, so `path` ends up either unchanged or holding all of `text`, never
// half a conversion. Throws a usage error naming `path` when the folder cannot be written or the
// rename fails; the temporary file is removed then.
void writeFileAtomically(const std::string& path, std::string_view text);

}  // namespace ostrel::convert
