/*
 * Loads an input stream into memory and cuts it into lines. readTextSource drains the stream block
 * by block and passes the text on to splitTextLines, which also serves callers that already hold
 * their text.
 */
#include "convert/text_source.h"

#include <htslib/hfile.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "convert/convert_error.h"

namespace ostrel::convert {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::size_t kReadBufferBytes = 1 << 16;

}  // namespace

TextSource splitTextLines(std::string name, std::string_view text, std::string_view expected) {
  TextSource source;
  source.name = std::move(name);
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) text.remove_prefix(kByteOrderMark.size());

  std::string line;
  bool lineOpen = false;  // text seen since the last line end, so a final unterminated line counts
  for (std::size_t pos = 0; pos < text.size(); ++pos) {
    const char c = text[pos];
    if (c == '\n' || c == '\r') {
      source.lines.push_back(std::move(line));
      // A moved-from string has no specified content, so it is emptied before the next line is
      // built.
      line.clear();
      lineOpen = false;
      // Skips the LF of a CR LF pair, which would otherwise add an empty line after each real one
      // and throw off the line numbers.
      if (c == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n') ++pos;
      continue;
    }
    if (c == '\0') {
      throw dataError(source.name, source.lines.size() + 1, "NUL byte in the line; expected " + std::string(expected));
    }
    line += c;
    lineOpen = true;
  }
  if (lineOpen) source.lines.push_back(std::move(line));
  return source;
}

TextSource readTextSource(InputFile& input) {
  std::string text;
  std::vector<char> buffer(kReadBufferBytes);
  // Cleared so that a failed read is not explained by an older error.
  errno = 0;
  ssize_t got = 0;
  while ((got = hread(input.stream.get(), buffer.data(), buffer.size())) > 0) {
    text.append(buffer.data(), static_cast<std::size_t>(got));
  }
  if (got < 0) {
    throw usageError("cannot read " + inQuotes(input.name) + ": " +
                     (errno != 0 ? std::strerror(errno) : "reading failed"));
  }
  return splitTextLines(input.name, text);
}

}  // namespace ostrel::convert
