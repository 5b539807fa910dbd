// Formatted text is appended whole, whatever its length: the page's markup
// once lost everything past 512 bytes of one piece without a word.
#include "util/formatted_text.h"

#include <gtest/gtest.h>

#include <string>

namespace ostrel {
namespace {

TEST(FormattedText, AppendsWholeTextOfAnyLength) {
  struct Case {
    std::size_t width;
  };
  for (const Case c : {Case{0}, Case{1}, Case{511}, Case{512}, Case{513}, Case{100000}}) {
    std::string text = "<start>";
    appendFormatted(text, "%*d|%s", static_cast<int>(c.width), 7, "end");
    const std::string expected = "<start>" + std::string(c.width > 1 ? c.width - 1 : 0, ' ') + "7|end";
    EXPECT_EQ(text, expected) << "width " << c.width;
  }
}

TEST(FormattedText, NumbersAsPrintfWritesThem) {
  std::string text;
  appendFormatted(text, "<rect x=\"%d\" y=\"%.1f\" fill=\"#%02x%02x%02x\"/>", -3, 2.25, 68, 1, 84);
  EXPECT_EQ(text, "<rect x=\"-3\" y=\"2.2\" fill=\"#440154\"/>");
  appendFormatted(text, "%s", "");
  EXPECT_EQ(text, "<rect x=\"-3\" y=\"2.2\" fill=\"#440154\"/>");
}

}  // namespace
}  // namespace ostrel
