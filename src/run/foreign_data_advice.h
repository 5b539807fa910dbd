#pragma once
#include <optional>
#include <string>

namespace ostrel {

// When the data file `path` is recognisably in another program's format
// (GENEPOP, VCF, BCF), one sentence that names the format and gives the
// ostrel-convert command to use; nothing for ostrel's own data, standard input
// and anything that is not a regular file.
std::optional<std::string> foreignDataAdvice(const std::string& path);

}  // namespace ostrel
