#pragma once
// The converter's output through the one staged-file class (util/staged_file.h): the data reach
// the file named by -o, or standard output, only once the whole input is converted, so a failed
// conversion leaves the destination as it was. Failures become the converter's usage errors.
#include <ostream>
#include <string>
#include <string_view>

#include "util/staged_file.h"

namespace ostrel::convert {

// Stages the output for `path`, or for standard output when `path` is empty or "-". Throws a
// usage error naming `path` when it is a directory or its folder cannot be written.
StagedFile openConvertedOutput(const std::string& path);

// Appends `text`; throws a usage error when writing fails (a full disk).
void writeConverted(StagedFile& output, std::string_view text);

// Puts everything written in place: the file renamed over its target (a device or a pipe written
// through), or the data copied to `out` for standard output. Throws a usage error on failure; a
// file target is then as it was, a stream may hold part of the data (a pipe closed half way).
void deliverConverted(StagedFile& output, std::ostream& out);

}  // namespace ostrel::convert
