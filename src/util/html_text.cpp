/*
 * Escapes text for HTML in one pass: bytes from 0x80 up are measured by utf8SequenceLength and
 * copied whole or replaced, ASCII goes through the switch.
 */
#include "util/html_text.h"

#include "util/control_bytes.h"

namespace ostrel {

void appendHtmlEscaped(std::string& page, std::string_view text) {
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    if (static_cast<unsigned char>(c) >= 0x80) {
      // The page is UTF-8: a byte that starts no valid sequence (Latin-1 text, say) becomes U+FFFD.
      const std::size_t length = utf8SequenceLength(text.substr(at));
      if (length == 0) {
        // Uses up one byte only, so a cut E2 82 gives two replacement characters.
        page += "\xEF\xBF\xBD";
      } else {
        page += text.substr(at, length);
        // The loop's ++at adds the last step: three bytes at 5 lead to 8.
        at += length - 1;
      }
      continue;
    }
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
        // A carriage return is replaced here too.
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
