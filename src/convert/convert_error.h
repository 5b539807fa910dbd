#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace ostrel::convert {

// Exit statuses of ostrel-convert. Scripts tell "fix your data" (1) from "fix your command" (2).
enum class ExitStatus : int {
  success = 0,
  badData = 1,   // the input's content is not what its format requires
  badUsage = 2,  // the command line is wrong, or a named file cannot be read or written
};

// The one error type of the converter: a finished message for the user and the exit status it
// leads to. Thrown by the readers and caught only by runConvert, which prints it.
class ConvertError : public std::runtime_error {
 public:
  ConvertError(ExitStatus status, const std::string& message);
  ExitStatus status() const noexcept { return status_; }

 private:
  ExitStatus status_;
};

// A fault in the input's content: "FILE:LINE: what". Line 0 means the file as a whole.
ConvertError dataError(std::string_view file, std::size_t line, std::string_view what);

// A fault in the command line or in opening, reading or writing a named file.
ConvertError usageError(std::string_view what);

// Quotes a name from the user's file for a message: 'name'.
std::string inQuotes(std::string_view name);

}  // namespace ostrel::convert
