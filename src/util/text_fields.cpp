/*
 * Tests bytes against fixed ASCII sets, so the locale has no influence. Trimming and splitting
 * copy no characters: their views are valid only as long as the caller's text.
 */
#include "util/text_fields.h"

namespace ostrel {

// A line feed is not a blank and stays inside a field.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view trimBlanks(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

std::vector<std::string_view> splitAtBlanks(std::string_view text) {
  std::vector<std::string_view> fields;
  std::size_t pos = 0;
  while (pos < text.size()) {
    while (pos < text.size() && isBlank(text[pos])) ++pos;
    const std::size_t start = pos;
    while (pos < text.size() && !isBlank(text[pos])) ++pos;
    // Trailing blanks add no empty field: " a  b " gives "a" and "b", then start and pos both
    // reach 6.
    if (pos > start) fields.push_back(text.substr(start, pos - start));
  }
  return fields;
}

bool isAllDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

bool isWholeNumber(std::string_view text) {
  // Drops one sign only: "-12" passes, "-" and "+-1" fail. The size of the number is not checked.
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) text.remove_prefix(1);
  return isAllDigits(text);
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t k = 0; k < a.size(); ++k) {
    char x = a[k];
    char y = b[k];
    // Only A to Z are folded; other bytes, such as those of UTF-8 accented letters, must match
    // exactly.
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace ostrel
