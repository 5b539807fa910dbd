#pragma once
// Text from a user's file placed into an HTML page.
#include <string>
#include <string_view>

namespace ostrel {

// Appends `text` so that it reads as itself in HTML element content and in
// quoted attribute values: & < > " ' become character references, and control
// characters other than tab and line end, which HTML does not allow, become
// U+FFFD. Other bytes, UTF-8 or not, are kept.
void appendHtmlEscaped(std::string& page, std::string_view text);

std::string htmlEscaped(std::string_view text);

}  // namespace ostrel
