/*
 * Runs bytes from memory or a stream through one MD5 context, which newMd5 creates and finish
 * turns into prefixed hex text. Both entry points share these helpers, so the same bytes give the
 * same fingerprint either way.
 */
#include "shards/data_fingerprint.h"

#include <htslib/hts.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <memory>

#include "util/invariant.h"

namespace ostrel {
namespace {

struct Md5Destroy {
  void operator()(hts_md5_context* context) const { hts_md5_destroy(context); }
};
using Md5 = std::unique_ptr<hts_md5_context, Md5Destroy>;

Md5 newMd5() {
  Md5 md5(hts_md5_init());
  // Only an exhausted memory makes hts_md5_init fail.
  if (!md5) throw std::bad_alloc();
  return md5;
}

std::string finish(hts_md5_context* context) {
  std::array<unsigned char, 16> digest{};
  hts_md5_final(digest.data(), context);
  // Room for 32 hex digits and the terminating null.
  std::array<char, 33> hex{};
  hts_md5_hex(hex.data(), digest.data());
  return std::string("md5:") + hex.data();
}

}  // namespace

std::string fingerprintOfBytes(std::string_view bytes) {
  Md5 md5 = newMd5();
  hts_md5_update(md5.get(), bytes.data(), bytes.size());
  return finish(md5.get());
}

std::optional<std::string> fingerprintOfStream(std::FILE* stream, std::string& error) {
  Md5 md5 = newMd5();
  std::array<char, 1 << 16> buffer{};
  std::size_t got = 0;
  // Cleared so that an old error is not reported for this read; if fread sets none, EIO stands in.
  errno = 0;
  while ((got = std::fread(buffer.data(), 1, buffer.size(), stream)) > 0) hts_md5_update(md5.get(), buffer.data(), got);
  if (std::ferror(stream)) {
    error = std::strerror(errno != 0 ? errno : EIO);
    return std::nullopt;
  }
  return finish(md5.get());
}

}  // namespace ostrel
