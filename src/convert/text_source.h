#pragma once

#include <istream>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel::convert {

// The whole input as lines without their line ends. GENEPOP and STRUCTURE files are small, and
// both detection and the two-row STRUCTURE layout look ahead, so the text is held in memory.
struct TextSource {
  std::string name;                // as messages show it: the path as given, or "standard input"
  std::vector<std::string> lines;  // lines[k] is line k + 1 of the file
};

// Splits `text` at LF, CR LF or a lone CR (old Mac editors still write GENEPOP files) and drops
// a UTF-8 byte-order mark. A NUL byte is refused as a data error naming its line: such a file
// is not text, and a NUL would end names early in ostrel.
TextSource splitTextLines(std::string name, std::string_view text);

// Reads `in` to its end and splits it as above. A stream that fails while reading is a usage
// error naming the source.
TextSource readTextSource(std::istream& in, std::string name);

// Opens `path` and reads it as above; "-" reads `standardInput`. A file that cannot be opened
// or read, or that is a directory, is a usage error naming the path and the reason.
TextSource readInputFile(const std::string& path, std::istream& standardInput);

}  // namespace ostrel::convert
