#include "convert/convert_error.h"

#include <utility>

namespace ostrel::convert {

// The base class is built first, so it copies the message before the move empties `error`.
ConvertError::ConvertError(Error error) : std::runtime_error(error.message), error_(std::move(error)) {}

ConvertError dataError(std::string_view file, std::size_t line, std::string_view what) {
  std::string message(file);
  if (line > 0) {
    message += ':';
    message += std::to_string(line);
  }
  message += ": ";
  message += what;
  return ConvertError(Error{kExitFailure, std::move(message)});
}

ConvertError usageError(std::string_view what) { return ConvertError(Error{kExitUsage, std::string(what)}); }

std::string withControlsEscaped(std::string_view text) {
  // A control character other than a tab is shown as an escape: a name from a damaged file must
  // not break the message's one line, nor hide what it holds.
  static constexpr char kHex[] = "0123456789abcdef";
  std::string shown;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\t') {
      shown += c;  // as it is: it cannot break the line
    } else if (c == '\n') {
      shown += "\\n";
    } else if (c == '\r') {
      shown += "\\r";
    } else if (byte < 0x20 || byte == 0x7f) {
      shown += "\\x";
      shown += kHex[byte >> 4];
      shown += kHex[byte & 0xf];
    } else {
      shown += c;
    }
  }
  return shown;
}

std::string inQuotes(std::string_view name) {
  std::string text = "'";
  text += withControlsEscaped(name);
  text += '\'';
  return text;
}

}  // namespace ostrel::convert
