// One answer (or data line) per call: the line end is taken off, and a
// carriage return directly before the line feed belongs to the line end.
#include "util/line_reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace ostrel {
namespace {

struct Line {
  std::string text;
  bool hadLineFeed;
  bool operator==(const Line&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Line& line) {
  return out << "{\"" << line.text << "\", " << (line.hadLineFeed ? "LF" : "EOF") << "}";
}

// Every line readLine hands out for `input`, until it reports the end.
std::vector<Line> readAll(const std::string& input) {
  std::FILE* in = std::tmpfile();
  std::fwrite(input.data(), 1, input.size(), in);
  std::rewind(in);
  std::vector<Line> lines;
  std::string text;
  bool hadLineFeed = true;
  while (readLine(in, text, &hadLineFeed)) lines.push_back({text, hadLineFeed});
  std::fclose(in);
  return lines;
}

TEST(LineReader, SplitsInputIntoLines) {
  struct Row {
    const char* name;
    std::string input;
    std::vector<Line> lines;
  };
  const std::vector<Row> rows = {
      {"nothing", "", {}},
      {"one line", "a1 north\n", {{"a1 north", true}}},
      {"empty line", "\n", {{"", true}}},
      {"last line without line feed", "quit", {{"quit", false}}},
      {"CRLF", "data.txt\r\nreport.txt\r\n", {{"data.txt", true}, {"report.txt", true}}},
      {"CRLF alone is an empty line", "\r\n", {{"", true}}},
      {"only the last CR goes", "a\r\r\n", {{"a\r", true}}},
      {"CR inside a line stays", "a\rb\n", {{"a\rb", true}}},
      {"CR at end of input stays", "a\r", {{"a\r", false}}},
      {"blanks are kept", "  x \t\n", {{"  x \t", true}}},
      {"line then unterminated rest", "a\nb", {{"a", true}, {"b", false}}},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(readAll(row.input), row.lines) << row.name;
  }
}

// Answers of any length are read whole, not cut at a buffer size.
TEST(LineReader, ReadsLongLinesWhole) {
  const std::string longName(5000, 'p');
  EXPECT_EQ(readAll(longName + "\nnext\n"), (std::vector<Line>{{longName, true}, {"next", true}}));
}

}  // namespace
}  // namespace ostrel
