// Cutting a comment to 100 bytes never leaves half a UTF-8 character, and
// leaves ASCII text and bytes that are no UTF-8 exactly as a byte cut would.
#include "util/utf8_cut.h"

#include <gtest/gtest.h>

#include <string>

namespace ostrel {
namespace {

struct CutRow {
  // Also becomes the last part of the test's name, so it must be unique among the rows and hold no
  // spaces.
  const char* name;
  std::string text;
  std::size_t maxBytes;
  std::string cut;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of CutRow;
// failures then show the row's name.
void PrintTo(const CutRow& row, std::ostream* out) { *out << row.name; }

class Utf8Cut : public ::testing::TestWithParam<CutRow> {};

TEST_P(Utf8Cut, KeepsWholeCharactersOnly) {
  const CutRow& row = GetParam();
  EXPECT_EQ(cutWithoutSplitting(row.text, row.maxBytes), row.cut);
}

// These leave one, two or three bytes below the limit of 100, which places the next character's
// bytes across the cut or right before it.
const std::string kA99(99, 'a');
const std::string kA98(98, 'a');
const std::string kA97(97, 'a');
const std::string kE = "\xC3\xA9";             // é, 2 bytes
const std::string kEuro = "\xE2\x82\xAC";      // €, 3 bytes
const std::string kFish = "\xF0\x9F\x90\x9F";  // a fish emoji, 4 bytes

std::string repeated(const std::string& text, int times) {
  std::string result;
  for (int k = 0; k < times; ++k) result += text;
  return result;
}

// With 97 letters and a 4-byte character the text has 101 bytes; a byte cut at 100 would keep
// three bytes of the character, so all of it goes and 97 remain. In the Latin-1 row \xE9 has the
// form of a lead byte, but no continuation byte follows, so the first one stays as byte 100.
INSTANTIATE_TEST_SUITE_P(
    Rows, Utf8Cut,
    ::testing::Values(CutRow{"AsciiShorterStaysWhole", "first try", 100, "first try"},
                      CutRow{"AsciiCutAtTheLimit", std::string(130, 'x'), 100, std::string(100, 'x')},
                      CutRow{"SixtyAccentsKeepFifty", repeated(kE, 60), 100, repeated(kE, 50)},
                      CutRow{"TwoByteCharacterAcrossTheCut", kA99 + kE + "b", 100, kA99},
                      CutRow{"TwoByteCharacterEndingAtTheCut", kA98 + kE + "b", 100, kA98 + kE},
                      CutRow{"ThreeByteCharacterOneByteIn", kA99 + kEuro, 100, kA99},
                      CutRow{"ThreeByteCharacterTwoBytesIn", kA98 + kEuro, 100, kA98},
                      CutRow{"FourByteCharacterThreeBytesIn", kA97 + kFish, 100, kA97},
                      CutRow{"FourByteCharacterEndingAtTheCut", repeated(kFish, 26), 100, repeated(kFish, 25)},
                      CutRow{"Latin1BytesCutByBytes", kA99 + "\xE9\xE9", 100, kA99 + "\xE9"},
                      CutRow{"StrayContinuationBytesCutByBytes", kA98 + "a\xA9\xA9", 100, kA98 + "a\xA9"},
                      CutRow{"OnlyContinuationBytes", std::string(101, '\x80'), 100, std::string(100, '\x80')}),
    [](const ::testing::TestParamInfo<CutRow>& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace ostrel
