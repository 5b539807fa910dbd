/*
 * Tests a C stream for gzip's two leading bytes, reading the second only when the first matches.
 */
#include "formats/gzip_magic.h"

namespace ostrel {

namespace {
constexpr int kFirstMagic = 0x1f;
constexpr int kSecondMagic = 0x8b;
}  // namespace

std::optional<bool> startsWithGzipMagic(std::FILE* input) {
  const int first = std::getc(input);
  if (first == EOF) {
    std::clearerr(input);  // an empty input stays an empty input for the reader
    return false;
  }
  if (first != kFirstMagic) {
    std::ungetc(first, input);
    return false;
  }
  const int second = std::getc(input);
  if (second == kSecondMagic) return true;
  if (second == EOF) std::clearerr(input);
  // Last read goes back first, as ungetc returns bytes in reverse; C guarantees room for one, so
  // the second push can fail.
  if (second != EOF && std::ungetc(second, input) == EOF) return std::nullopt;
  if (std::ungetc(first, input) == EOF) return std::nullopt;
  return false;
}

}  // namespace ostrel
