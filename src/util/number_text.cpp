/*
 * Writes numbers through std::to_chars, which ignores the locale, into stack buffers that are then
 * appended to the caller's string.
 */
#include "util/number_text.h"

#include <charconv>
#include <cmath>

namespace ostrel {

void appendShortest(std::string& line, double value) {
  if (std::isnan(value)) {
    line += "NA";
    return;
  }
  if (std::isinf(value)) {
    line += value < 0 ? "-Inf" : "Inf";
    return;
  }
  // 32 characters hold every double in its shortest form ("-2.2250738585072014e-308" is 24).
  char buffer[32];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  // On an error the range is empty and nothing is appended.
  line.append(buffer, error == std::errc{} ? end : buffer);
}

std::string shortestText(double value) {
  std::string text;
  appendShortest(text, value);
  return text;
}

void appendInteger(std::string& line, std::int64_t value) {
  // The longest value, -9223372036854775808, takes 20 characters.
  char buffer[24];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  line.append(buffer, error == std::errc{} ? end : buffer);
}

}  // namespace ostrel
