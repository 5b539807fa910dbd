// Names from the user's data file placed into the page: nothing in a name can
// open a tag, end an attribute or enter a script.
#include "util/html_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ostrel {
namespace {

struct EscapeRow {
  std::string name;
  std::string html;
};

TEST(HtmlText, EscapesWhatHtmlWouldRead) {
  const std::vector<EscapeRow> rows = {
      {"north", "north"},
      {"a&b", "a&amp;b"},
      {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
      {"x\"onmouseover=\"y", "x&quot;onmouseover=&quot;y"},
      {"it's", "it&#39;s"},
      {"&amp;", "&amp;amp;"},                      // an entity in a name stays text
      {"Z\xC3\xBCrich", "Z\xC3\xBCrich"},          // UTF-8 is kept
      {"caf\xE9", "caf\xEF\xBF\xBD"},              // a byte of another encoding is U+FFFD: the page is UTF-8
      {"\xC3\xA9t\xC3", "\xC3\xA9t\xEF\xBF\xBD"},  // and so is a cut sequence
      {std::string("a\x01"
                   "b\x1f"
                   "c\x7f",
                   6),
       "a\xEF\xBF\xBD"
       "b\xEF\xBF\xBD"
       "c\xEF\xBF\xBD"},  // controls
      {"", ""},
  };
  for (const EscapeRow& row : rows) EXPECT_EQ(htmlEscaped(row.name), row.html) << row.name;
}

}  // namespace
}  // namespace ostrel
