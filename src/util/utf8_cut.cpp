#include "util/utf8_cut.h"

namespace ostrel {
namespace {

bool isContinuation(unsigned char byte) { return (byte & 0xC0U) == 0x80U; }

// The bytes of the character a lead byte starts; 0 for a byte that starts none.
std::size_t sequenceLength(unsigned char byte) {
  if ((byte & 0xE0U) == 0xC0U) return 2;
  if ((byte & 0xF0U) == 0xE0U) return 3;
  if ((byte & 0xF8U) == 0xF0U) return 4;
  return 0;
}

}  // namespace

std::string cutWithoutSplitting(const std::string& text, std::size_t maxBytes) {
  if (text.size() <= maxBytes) return text;
  // Only a character that is split needs care: the byte after the cut continues it.
  if (maxBytes == 0 || !isContinuation(static_cast<unsigned char>(text[maxBytes]))) return text.substr(0, maxBytes);
  std::size_t start = maxBytes;
  while (start > 0 && maxBytes - start < 3 && isContinuation(static_cast<unsigned char>(text[start - 1]))) --start;
  if (start == 0) return text.substr(0, maxBytes);
  --start;  // the lead byte, if this is a character
  const std::size_t length = sequenceLength(static_cast<unsigned char>(text[start]));
  const bool split = length > maxBytes - start;
  return text.substr(0, split ? start : maxBytes);
}

}  // namespace ostrel
