/*
 * Checks how raw input becomes the lines that the format readers work on. Most tests pass text
 * directly to splitTextLines and compare lines or the error; the last goes through openInput and
 * readTextSource to cover standard input.
 */
#include "convert/text_source.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "convert/convert_error.h"
#include "convert/convert_test_support.h"

namespace ostrel::convert {
namespace {

// A text and the lines it must split into, without their line ends.
struct LineEndCase {
  std::string label;
  std::string text;
  std::vector<std::string> lines;

  friend void PrintTo(const LineEndCase& c, std::ostream* os) { *os << c.label; }
};

class ConvertTextSourceLineEnds : public ::testing::TestWithParam<LineEndCase> {};

// GENEPOP files travel between Windows, old Mac and Unix tools; every convention must give the
// same lines, or a trailing CR would end up inside the last allele code.
TEST_P(ConvertTextSourceLineEnds, GiveTheSameLines) {
  EXPECT_EQ(splitTextLines("f", GetParam().text).lines, GetParam().lines);
}

// Empty lines are kept so that later messages can give true line numbers. A final line end closes
// the last line and adds no empty one, and empty text gives no lines at all.
INSTANTIATE_TEST_SUITE_P(Table, ConvertTextSourceLineEnds,
                         ::testing::Values(LineEndCase{"lf", "a\nb c\n", {"a", "b c"}},
                                           LineEndCase{"crlf", "a\r\nb c\r\n", {"a", "b c"}},
                                           LineEndCase{"lone_cr", "a\rb c\r", {"a", "b c"}},
                                           LineEndCase{"no_final_end", "a\r\nb c", {"a", "b c"}},
                                           LineEndCase{"empty_lines_kept", "a\r\n\r\n\nb\n", {"a", "", "", "b"}},
                                           LineEndCase{"byte_order_mark", "\xEF\xBB\xBFtitle\r\nx\r\n", {"title", "x"}},
                                           LineEndCase{"empty", "", {}}),
                         [](const ::testing::TestParamInfo<LineEndCase>& test) { return test.param.label; });

TEST(ConvertTextSource, NulByteIsADataErrorNamingItsLine) {
  // The string is built with a length because construction from the bare literal would stop at the
  // NUL and hide it from the splitter.
  testing::expectConvertError([&] { splitTextLines("cats.gen", std::string("title\nfca8\nx, 01\0 02\n", 22)); },
                              kExitFailure,
                              "cats.gen:3: NUL byte in the line; expected a text file of GENEPOP or STRUCTURE data");
}

TEST(ConvertTextSource, DashReadsTheGivenStandardInputDescriptor) {
  // A temporary file stands in for standard input, so the test leaves the process's own descriptor
  // 0 alone.
  std::FILE* in = std::tmpfile();
  ASSERT_NE(in, nullptr);
  std::fputs("Title\r\nloc\r\n", in);
  // openInput gets the descriptor and not the FILE, so the text must have left the stdio buffer
  // and the offset must be back at the start before reading begins.
  std::fflush(in);
  std::rewind(in);
  InputFile input = openInput("-", fileno(in));
  const TextSource source = readTextSource(input);
  EXPECT_EQ(source.name, "standard input");
  EXPECT_EQ(source.lines, (std::vector<std::string>{"Title", "loc"}));
  std::fclose(in);
}

}  // namespace
}  // namespace ostrel::convert
