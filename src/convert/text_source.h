#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "convert/input_file.h"

namespace ostrel::convert {

// The whole input as lines without their line ends. GENEPOP and STRUCTURE files are small, and
// both detection and the two-row STRUCTURE layout look ahead, so the text is held in memory.
struct TextSource {
  std::string name;                // as messages show it: the path as given, or "standard input"
  std::vector<std::string> lines;  // lines[k] is line k + 1 of the file
};

// Splits `text` at LF, CR LF or a lone CR (old Mac editors still write GENEPOP files) and drops
// a UTF-8 byte-order mark. A NUL byte is refused as a data error naming its line and what was
// `expected`: such a file is not text, and a NUL would end names early in ostrel.
TextSource splitTextLines(std::string name, std::string_view text,
                          std::string_view expected = "a text file of GENEPOP or STRUCTURE data");

// Reads `input` to its end and splits it as above. A stream that fails while reading is a usage
// error naming the source.
TextSource readTextSource(InputFile& input);

}  // namespace ostrel::convert
