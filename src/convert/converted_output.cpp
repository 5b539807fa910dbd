/*
 * Stages converted data, writes them and puts them in place, turning failures of StagedFile into
 * usage errors with a worded reason. Callers open, write, then deliver; an empty target on the
 * StagedFile marks standard output throughout.
 */
#include "convert/converted_output.h"

#include <cerrno>
#include <cstring>
#include <optional>

#include "convert/convert_error.h"

namespace ostrel::convert {

namespace {

bool isStandardOutput(const StagedFile& output) { return output.target().empty(); }

// Completes "cannot write ..." in a message, for a stream or a file.
std::string destination(const StagedFile& output) {
  return isStandardOutput(output) ? "the converted data to standard output" : inQuotes(output.target().string());
}

}  // namespace

StagedFile openConvertedOutput(const std::string& path) {
  StagedFile output;
  if (path.empty() || path == "-") {
    if (const std::optional<StageFailure> failed = StagedFile::openForStream(output)) {
      throw usageError("cannot stage the converted data for standard output: no temporary file can be created (" +
                       failed->systemReason + "); give -o FILE");
    }
    return output;
  }
  if (const std::optional<StageFailure> failed = StagedFile::open(path, output)) {
    if (failed->kind == StageFailure::Kind::targetIsFolder) {
      throw usageError("cannot write " + inQuotes(path) + ": it is a directory; expected the name of a file for -o");
    }
    // Read-only targets get the reason from plainReason; other failures show the system's own.
    throw usageError("cannot write " + inQuotes(path) + ": " +
                     (failed->kind == StageFailure::Kind::readOnly ? plainReason(*failed) : failed->systemReason));
  }
  return output;
}

void writeConverted(StagedFile& output, std::string_view text) {
  if (output.write(text)) return;
  // Saved first, because the calls below may change errno. A value of 0 means the system gave no
  // reason, so the message asks about the disk instead.
  const int error = errno;
  const std::string where = destination(output);
  output.discard();
  throw usageError("cannot write " + where + ": writing failed (" +
                   (error != 0 ? std::string(std::strerror(error)) : std::string("is the disk full?")) + ")");
}

void deliverConverted(StagedFile& output, std::ostream& out) {
  if (isStandardOutput(output)) {
    // A true result from copyTo means failure, just as a value from commit below does.
    if (output.copyTo(out)) throw usageError("cannot write the converted data to standard output");
    return;
  }
  if (const std::optional<std::string> problem = output.commit()) {
    throw usageError("cannot write " + inQuotes(output.target().string()) + ": " + *problem);
  }
}

}  // namespace ostrel::convert
