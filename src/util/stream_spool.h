#pragma once
#include <cstdio>
#include <string>

namespace ostrel {

// Opens an anonymous temporary file for reading and writing; std::tmpfile in the program.
using TemporaryFileOpener = std::FILE* (*)();

// A copy of a stream's remaining bytes in an anonymous temporary file, or why there is none.
struct StreamSpool {
  std::FILE* file = nullptr;  // positioned at the start of the copy; the caller closes it
  std::string failure;        // empty when `file` holds every byte; else what went wrong with the
                              // temporary file: "it cannot be created (...)", "writing it failed (...)"
};

// Copies everything `input` still holds, byte for byte, into a file from `openTemporary`, so
// that a stream which cannot be repositioned (a pipe, standard input) can be read twice while
// memory stays at one buffer. The file is removed by the system once closed. `input` is read
// to its end and left open. When the temporary file cannot be made, or writing it fails (a full
// disk), no file is returned and `failure` says why.
StreamSpool spoolToTemporaryFile(std::FILE* input, TemporaryFileOpener openTemporary = std::tmpfile);

}  // namespace ostrel
