/*
 * Judges whether a named data file is text from its first bytes alone. notTextAdvice reads that
 * start, nonTextShare walks it with utf8Length measuring each multi-byte sequence, and the
 * resulting share decides between no advice and a refusal message. A file that won't open gets no
 * advice here.
 */
#include "run/binary_data.h"

#include <cmath>
#include <cstdio>
#include <fstream>

namespace ostrel {
namespace {

constexpr std::size_t kLookedAt = 4096;
constexpr double kMostNonText = 0.10;

// The length of the valid UTF-8 sequence at the start of `text`, or 0.
std::size_t utf8Length(std::string_view text) {
  // Reads the first byte unchecked, so `text` must not be empty; the loop in nonTextShare
  // guarantees that.
  const auto lead = static_cast<unsigned char>(text[0]);
  std::size_t length = 0;
  // 0x80 to 0xbf only continue a sequence, and 0xc0 and 0xc1 could only encode ASCII in overlong
  // form, so none of them may lead.
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (std::size_t at = 1; at < length; ++at) {
    if ((static_cast<unsigned char>(text[at]) & 0xc0) != 0x80) return 0;
  }
  return length;
}

}  // namespace

double nonTextShare(std::string_view start) {
  if (start.empty()) return 0;
  std::size_t bad = 0;
  for (std::size_t at = 0; at < start.size();) {
    const auto byte = static_cast<unsigned char>(start[at]);
    if (byte < 0x80) {
      if ((byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r' && byte != '\f') || byte == 0x7f) ++bad;
      ++at;
      continue;
    }
    const std::size_t length = utf8Length(start.substr(at));
    // A sequence cut by the end of what was read is no fault of the file.
    if (length == 0 && start.size() - at < 4 && byte >= 0xc2) break;
    if (length == 0) {
      ++bad;
      ++at;
    } else {
      at += length;
    }
  }
  return static_cast<double>(bad) / static_cast<double>(start.size());
}

std::optional<std::string> notTextAdvice(const std::string& path) {
  if (path.empty() || path == "-") return std::nullopt;
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  std::string start(kLookedAt, '\0');
  file.read(start.data(), static_cast<std::streamsize>(start.size()));
  // A short file fills only part of the buffer; its leftover zero bytes would otherwise count as
  // control bytes.
  start.resize(static_cast<std::size_t>(file.gcount()));
  const double share = nonTextShare(start);
  // Of a full 4096 bytes, 409 bad ones still pass and 410 are refused.
  if (share <= kMostNonText) return std::nullopt;
  char percent[16];
  std::snprintf(percent, sizeof percent, "%.0f %%", std::floor(share * 100));
  return "cannot read the data file '" + path + "': it is not text (" + percent + " of its first " +
         std::to_string(start.size()) +
         " bytes are control bytes or not UTF-8); give a genotype data file of text lines 'individual population "
         "marker allele allele'";
}

}  // namespace ostrel
