#pragma once
// printf-style formatting onto the end of a string, for numbers and fixed
// markup: the text is measured first, so nothing is ever cut.
#include <string>

namespace ostrel {

// Appends the formatted text, however long. Only for numbers and fixed text: names from the
// data go through appendHtmlEscaped (util/html_text.h), never through a format.
void appendFormatted(std::string& text, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace ostrel
