#include "convert/text_source.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "convert/convert_error.h"

namespace ostrel::convert {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

TextSource splitTextLines(std::string name, std::string_view text) {
  TextSource source;
  source.name = std::move(name);
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) text.remove_prefix(kByteOrderMark.size());

  std::string line;
  bool lineOpen = false;  // text seen since the last line end, so a final unterminated line counts
  for (std::size_t pos = 0; pos < text.size(); ++pos) {
    const char c = text[pos];
    if (c == '\n' || c == '\r') {
      source.lines.push_back(std::move(line));
      line.clear();
      lineOpen = false;
      if (c == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n') ++pos;
      continue;
    }
    if (c == '\0') {
      throw dataError(source.name, source.lines.size() + 1,
                      "NUL byte in the line; expected a text file of GENEPOP or STRUCTURE data");
    }
    line += c;
    lineOpen = true;
  }
  if (lineOpen) source.lines.push_back(std::move(line));
  return source;
}

TextSource readTextSource(std::istream& in, std::string name) {
  std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) throw usageError("cannot read " + inQuotes(name));
  return splitTextLines(std::move(name), text);
}

TextSource readInputFile(const std::string& path, std::istream& standardInput) {
  if (path == "-") return readTextSource(standardInput, "standard input");

  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {
    throw usageError("cannot read " + inQuotes(path) + ": it is a directory; expected a GENEPOP or STRUCTURE file");
  }
  errno = 0;
  std::ifstream file(path, std::ios::binary);
  if (!file.is_open()) {
    const std::string reason = errno != 0 ? std::strerror(errno) : "cannot be opened";
    throw usageError("cannot read " + inQuotes(path) + ": " + reason);
  }
  return readTextSource(file, path);
}

}  // namespace ostrel::convert
