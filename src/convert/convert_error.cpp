/*
 * Builds the converter's errors: the message text, and the exit status that goes with the kind of
 * fault.
 */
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

std::string inQuotes(std::string_view name) {
  std::string text = "'";
  text += name;
  text += '\'';
  return text;
}

}  // namespace ostrel::convert
