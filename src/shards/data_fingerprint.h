#pragma once
// The fingerprint of a data file: the MD5 digest of its bytes, as htslib
// computes it. A merge compares it with the fingerprint each shard recorded, so
// results made from another file (or another version of the same file) are
// never put together. MD5 guards against accidents here, not against forgery.
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace ostrel {

// "md5:" and the 32 lower-case hex digits of the digest of `bytes`.
std::string fingerprintOfBytes(std::string_view bytes);

// The fingerprint of everything `stream` yields from where it stands to its end.
// Nothing when a read fails; `error` then says why.
std::optional<std::string> fingerprintOfStream(std::FILE* stream, std::string& error);

}  // namespace ostrel
