#pragma once

#include <cstdio>
#include <ostream>
#include <string>
#include <string_view>

namespace ostrel::convert {

// Output written piece by piece that reaches its destination only when complete, so a failed
// conversion leaves the destination as it was: nothing half written under the output's name,
// nothing at all on standard output. Memory stays at the stdio buffer whatever the size.
class StagedOutput {
 public:
  // Stages into a new hidden file beside `path` that commit() renames over `path`. Throws a usage
  // error naming `path` when it is a directory or its folder cannot be written.
  static StagedOutput besideFile(const std::string& path);

  // Stages into an anonymous temporary file that commit() copies to `out`. Throws a usage error
  // when no temporary file can be made.
  static StagedOutput forStream(std::ostream& out);

  StagedOutput(StagedOutput&& other) noexcept;
  StagedOutput& operator=(StagedOutput&&) = delete;
  StagedOutput(const StagedOutput&) = delete;
  StagedOutput& operator=(const StagedOutput&) = delete;
  ~StagedOutput();  // removes the staged data unless commit() succeeded

  // Appends `text`; throws a usage error when writing fails (a full disk).
  void write(std::string_view text);

  // Delivers everything written to the destination; throws a usage error when that fails, and
  // the destination is then as it was (for a file) or may hold part of the data (for a stream
  // that fails in the middle, such as a closed pipe).
  void commit();

 private:
  StagedOutput(std::FILE* file, std::string temporaryPath, std::string target, std::ostream* stream);
  [[noreturn]] void failWriting(const std::string& reason);
  void discard();

  std::FILE* file_;
  std::string temporaryPath_;  // empty for an anonymous file
  std::string target_;         // the file asked for; empty for a stream
  std::ostream* stream_;       // the stream asked for, or nullptr
};

// Writes `text` to `path` through a StagedOutput beside it, so `path` ends up either unchanged or
// holding all of `text`, never half a conversion. Throws a usage error naming `path` when the
// folder cannot be written or the rename fails; the temporary file is removed then.
void writeFileAtomically(const std::string& path, std::string_view text);

}  // namespace ostrel::convert
