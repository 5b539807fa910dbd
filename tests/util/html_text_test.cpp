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
      {"&amp;", "&amp;amp;"},              // an entity in a name stays text
      {"Z\xC3\xBCrich", "Z\xC3\xBCrich"},  // UTF-8 is kept
      {"caf\xE9", "caf\xE9"},              // so are bytes of other encodings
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
