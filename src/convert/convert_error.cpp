#include "convert/convert_error.h"

namespace ostrel::convert {

ConvertError::ConvertError(ExitStatus status, const std::string& message)
    : std::runtime_error(message), status_(status) {}

ConvertError dataError(std::string_view file, std::size_t line, std::string_view what) {
  std::string message(file);
  if (line > 0) {
    message += ':';
    message += std::to_string(line);
  }
  message += ": ";
  message += what;
  return ConvertError(ExitStatus::badData, message);
}

ConvertError usageError(std::string_view what) { return ConvertError(ExitStatus::badUsage, std::string(what)); }

std::string inQuotes(std::string_view name) {
  std::string text = "'";
  text += name;
  text += '\'';
  return text;
}

}  // namespace ostrel::convert
