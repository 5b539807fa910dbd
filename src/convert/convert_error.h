#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

#include "util/error.h"

namespace ostrel::convert {

// The converter's Error (util/error.h) in flight: deep in a reader a fault is thrown rather
// than returned through every line of the parse, and runConvert alone catches it and turns it
// back into the Error it shows. Statuses: kExitFailure for bad data, kExitUsage for a wrong
// command line or a named file that cannot be read or written.
class ConvertError : public std::runtime_error {
 public:
  explicit ConvertError(Error error);
  const Error& error() const noexcept { return error_; }
  int status() const noexcept { return error_.status; }

 private:
  Error error_;
};

// A fault in the input's content (kExitFailure): "FILE:LINE: what". Line 0 means the file as a whole.
ConvertError dataError(std::string_view file, std::size_t line, std::string_view what);

// A fault in the command line or in opening, reading or writing a named file (kExitUsage).
ConvertError usageError(std::string_view what);

// Text from the user's file as a message shows it: control characters other than tabs escaped
// (\n, \r, \x01), so that a damaged file cannot break the message's one line.
std::string withControlsEscaped(std::string_view text);

// Quotes a name from the user's file for a message: 'name', escaped as above.
std::string inQuotes(std::string_view name);

}  // namespace ostrel::convert
