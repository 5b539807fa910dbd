/*
 * Opens INPUT as an htslib stream and looks at its first bytes, so that the caller receives the
 * stream, its names and its format together; a failure at either step becomes a usage error built
 * from errno.
 */
#include "convert/input_file.h"

#include <htslib/hfile.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "convert/convert_error.h"

namespace ostrel::convert {

namespace {

std::string reasonFromErrno(const char* fallback) { return errno != 0 ? std::strerror(errno) : fallback; }

}  // namespace

void HFileCloser::operator()(hFILE* file) const { hclose_abruptly(file); }

InputFile openInput(const std::string& path, int standardInput) {
  InputFile input;
  errno = 0;
  if (path == "-") {
    input.name = "standard input";
    // The stream closes the descriptor it was opened on, so it gets a duplicate and the caller's
    // stays open.
    const int descriptor = dup(standardInput);
    if (descriptor >= 0) {
      input.stream.reset(hdopen(descriptor, "r"));
      if (!input.stream) close(descriptor);
    }
  } else {
    input.name = path;
    input.path = path;
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
      throw usageError("cannot read " + inQuotes(path) +
                       ": it is a directory; expected a GENEPOP, STRUCTURE, VCF or BCF file");
    }
    input.stream.reset(hopen(path.c_str(), "r"));
  }
  if (!input.stream)
    throw usageError("cannot read " + inQuotes(input.name) + ": " + reasonFromErrno("cannot be opened"));
  // Cleared again so that a value left over from opening is not given as the reason for a failed
  // read.
  errno = 0;
  const std::optional<StreamFormat> format = detectStreamFormat(input.stream.get(), path);
  if (!format) throw usageError("cannot read " + inQuotes(input.name) + ": " + reasonFromErrno("reading failed"));
  input.format = *format;
  return input;
}

}  // namespace ostrel::convert
