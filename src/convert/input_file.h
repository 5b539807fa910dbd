#pragma once

#include <memory>
#include <string>

#include "formats/stream_format.h"

struct hFILE;  // htslib's input stream

namespace ostrel::convert {

struct HFileCloser {
  void operator()(hFILE* file) const;
};

// INPUT, opened through htslib, which reads compressed and binary data as well as text.
struct InputFile {
  std::unique_ptr<hFILE, HFileCloser> stream;
  std::string name;     // as messages show it: the path as given, or "standard input"
  std::string path;     // the path as given; empty for standard input
  StreamFormat format;  // what its first bytes show
};

// Opens `path` for reading, or for "-" a duplicate of the file descriptor `standardInput`
// (which stays open), and looks at its first bytes. A path that cannot be opened, a directory,
// or a stream that cannot be read is a usage error naming the path and the reason.
InputFile openInput(const std::string& path, int standardInput);

}  // namespace ostrel::convert
