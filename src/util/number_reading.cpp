#include "util/number_reading.h"

#include <cstdlib>
#include <limits>
#include <string>

namespace ostrel {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::size_t skipBlanks(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
  return pos;
}

}  // namespace

std::int32_t readLeadingInteger(std::string_view text) {
  std::size_t pos = skipBlanks(text);
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    negative = text[pos] == '-';
    ++pos;
  }
  constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
  constexpr std::int64_t kMin = std::numeric_limits<std::int32_t>::min();
  std::int64_t magnitude = 0;
  for (; pos < text.size() && isDigit(text[pos]); ++pos) {
    // Stop growing once past the range; the value saturates anyway.
    if (magnitude <= kMax + 1) magnitude = magnitude * 10 + (text[pos] - '0');
  }
  std::int64_t value = negative ? -magnitude : magnitude;
  if (value > kMax) return static_cast<std::int32_t>(kMax);
  if (value < kMin) return static_cast<std::int32_t>(kMin);
  return static_cast<std::int32_t>(value);
}

double readLeadingDecimal(std::string_view text) {
  std::size_t pos = skipBlanks(text);
  const std::size_t start = pos;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) ++pos;
  std::size_t digits = 0;
  while (pos < text.size() && isDigit(text[pos])) ++pos, ++digits;
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    while (pos < text.size() && isDigit(text[pos])) ++pos, ++digits;
  }
  if (digits == 0) return 0.0;
  // An exponent counts only when at least one digit follows its optional sign.
  if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
    std::size_t exponentEnd = pos + 1;
    if (exponentEnd < text.size() && (text[exponentEnd] == '+' || text[exponentEnd] == '-')) ++exponentEnd;
    if (exponentEnd < text.size() && isDigit(text[exponentEnd])) {
      while (exponentEnd < text.size() && isDigit(text[exponentEnd])) ++exponentEnd;
      pos = exponentEnd;
    }
  }
  // The validated text holds only decimal notation, so strtod (correctly
  // rounded, "C" locale: this program never changes the locale) reads all of it.
  const std::string number(text.substr(start, pos - start));
  return std::strtod(number.c_str(), nullptr);
}

}  // namespace ostrel
