// Names are bytes: one may hold ESC and other control bytes, or text in another
// encoding than UTF-8. The report keeps them as they stand; the tables escape the
// control bytes (\x1b) and the page is valid UTF-8 with none in it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "support/program_run.h"
#include "support/test_files.h"
#include "util/control_bytes.h"

namespace ostrel {
namespace {

namespace fs = std::filesystem;
using testing::ProgramRun;
using testing::readFile;
using testing::TempDir;

// A length of 0 means that no valid sequence starts at the first byte; what follows a valid first
// sequence isn't looked at.
TEST(Utf8Sequence, ValidSequencesAndTheBytesThatStartNone) {
  struct Case {
    std::string bytes;
    std::size_t length;
  };
  // The zeros cover a lead byte without its continuation (e9 before t), a lone continuation byte
  // (80), overlong forms (c0 af, e0 80 af), a surrogate (ed a0 80), a value above U+10FFFF (f4 90
  // 80 80), a sequence cut short (e2 82) and a byte that can start nothing (f5).
  const Case cases[] = {
      {"a", 1},        {"\xc3\xa9", 2},         {"\xe2\x82\xac", 3}, {"\xf0\x9f\x90\x9f", 4}, {"\xe9t\xe9", 0},
      {"\x80", 0},     {"\xc0\xaf", 0},         {"\xe0\x80\xaf", 0}, {"\xed\xa0\x80", 0},     {"\xf4\x90\x80\x80", 0},
      {"\xe2\x82", 0}, {"\xf5\x80\x80\x80", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(utf8SequenceLength(c.bytes), c.length) << ::testing::PrintToString(c.bytes);
}

TEST(ControlBytes, AreEscapedAndTheRestKept) {
  EXPECT_EQ(withControlBytesEscaped("n\x1b[31mred\x7f\x01"), "n\\x1b[31mred\\x7f\\x01");
  // Bytes from 0x80 up pass unchanged, even a lone 0xfc that isn't UTF-8.
  EXPECT_EQ(withControlBytesEscaped("Åsa M\xfcller"), "Åsa M\xfcller");
}

// Tab and newline are allowed, carriage return and NUL are faults, and empty text passes.
// firstFault is written only when the result is false.
bool isValidUtf8WithoutControlBytes(std::string_view text, std::string& firstFault) {
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = utf8SequenceLength(text.substr(at));
    const auto byte = static_cast<unsigned char>(text[at]);
    // The test for 0 must come before the step below: advancing by 0 would loop forever.
    if (length == 0 || (byte < 0x20 && byte != '\t' && byte != '\n') || byte == 0x7f) {
      // Up to 40 bytes before the fault and 80 in all: a fault at byte 100 gives bytes 60 to 139.
      firstFault = std::string(text.substr(at > 40 ? at - 40 : 0, 80));
      return false;
    }
    at += length;
  }
  return true;
}

TEST(HostileNames, TheReportKeepsThemTheTablesEscapeThemThePageIsUtf8) {
  TempDir work;
  std::string data;
  const std::string red = "lake\x1b[31mred";
  const std::string latin = "M\xfcller";
  for (int i = 0; i < 6; ++i) {
    // Only individual 0 has the Latin-1 name, so the tables hold it as this name followed by 0.
    const std::string individual = (i == 0 ? latin : "x") + std::to_string(i);
    const std::string population = i % 2 == 0 ? red : "north";
    for (int m = 0; m < 3; ++m) {
      data += individual + " " + population + " m" + std::to_string(m) + " " + std::to_string(1 + (i + m) % 3) + " " +
              std::to_string(1 + (i * m) % 2) + "\n";
    }
  }
  testing::writeFile(work / "d.txt", data);
  const ProgramRun run =
      testing::runProgram(testing::ostrelExecutable(),
                          {"-q", "-o", "r.txt", "--tables", "T", "--html", "p.html", "d.txt"}, work.path(), "");
  ASSERT_EQ(run.exitStatus, 0) << run.errors;
  const std::string report = readFile(work / "r.txt");
  EXPECT_NE(report.find("lake\x1b[31"), std::string::npos);  // as it stands, cut to the report's width
  for (const char* table : {"power.tsv", "individuals.tsv", "individual_summary.tsv", "pair_markers.tsv"}) {
    const std::string text = readFile(work / "T" / table);
    EXPECT_EQ(text.find('\x1b'), std::string::npos) << table;
    // The doubled backslash is one in the file: the four characters \x1b stand for the ESC byte.
    EXPECT_NE(text.find("lake\\x1b[31mred"), std::string::npos) << table;
  }
  // The tables keep the 0xfc byte, so they aren't valid UTF-8 and only the page and run.json go
  // through the UTF-8 check.
  EXPECT_NE(readFile(work / "T" / "individuals.tsv").find(latin + "0\t"), std::string::npos);
  std::string fault;
  EXPECT_TRUE(isValidUtf8WithoutControlBytes(readFile(work / "p.html"), fault)) << fault;
  EXPECT_TRUE(isValidUtf8WithoutControlBytes(readFile(work / "T" / "run.json"), fault)) << fault;
}

}  // namespace
}  // namespace ostrel
