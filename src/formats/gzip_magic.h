#pragma once

#include <cstdio>
#include <optional>

namespace ostrel {

// True when `input` begins with gzip's magic bytes (1f 8b, as bgzip's do too), looked at
// without taking anything away: the bytes read are pushed back for the reader. For a stream
// that cannot be looked at again, such as a pipe on standard input. Nothing in the one case
// where the bytes could not be pushed back (a first byte 1f, not followed by 8b, on a C library
// that keeps only one byte): the caller must not read the stream as it is then.
std::optional<bool> startsWithGzipMagic(std::FILE* input);

}  // namespace ostrel
