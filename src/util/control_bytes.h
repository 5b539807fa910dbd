#pragma once
// Names are any bytes but blanks; a control byte (ESC, say) written raw into a
// table would reach a terminal or a spreadsheet as a command, not a letter.
#include <string>
#include <string_view>

namespace ostrel {

// `text` with every control byte (0x00 to 0x1f and 0x7f) written as \xHH; the rest as it is.
std::string withControlBytesEscaped(std::string_view text);

// The length of the valid UTF-8 sequence at the start of `text` (1 for ASCII), or 0 for a byte
// that starts none: a stray continuation byte, an overlong form, a surrogate, a cut sequence.
std::size_t utf8SequenceLength(std::string_view text);

}  // namespace ostrel
