/*
 * Copies text byte by byte into an HTML page, replacing markup characters with references and
 * disallowed control bytes with U+FFFD.
 */
#include "util/html_text.h"

namespace ostrel {

void appendHtmlEscaped(std::string& page, std::string_view text) {
  for (const char c : text) {
    switch (c) {
      case '&':
        page += "&amp;";
        break;
      case '<':
        page += "&lt;";
        break;
      case '>':
        page += "&gt;";
        break;
      case '"':
        page += "&quot;";
        break;
      case '\'':
        page += "&#39;";
        break;
      case '\t':
      case '\n':
        page += c;
        break;
      default:
        // Without the cast, bytes from 0x80 up would be negative where char is signed and UTF-8
        // sequences would be replaced.
        if ((static_cast<unsigned char>(c) < 0x20) || c == '\x7f') {
          page += "\xEF\xBF\xBD";
        } else {
          page += c;
        }
    }
  }
}

std::string htmlEscaped(std::string_view text) {
  std::string page;
  appendHtmlEscaped(page, text);
  return page;
}

}  // namespace ostrel
