// How the dialogue reads its numeric answers: a leading integer (generations,
// replications) and a leading decimal number (the significance level).
#include "util/number_reading.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace ostrel {
namespace {

constexpr std::int32_t kIntMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kIntMin = std::numeric_limits<std::int32_t>::min();
constexpr double kInf = std::numeric_limits<double>::infinity();

struct IntegerRow {
  std::string text;
  std::int32_t value;
};

TEST(NumberReading, LeadingInteger) {
  const std::vector<IntegerRow> rows = {
      {"4", 4},
      {"", 0},
      {"abc", 0},
      {"2.9", 2},
      {"12abc", 12},
      {"-1", -1},
      {"+7", 7},
      {"007", 7},
      {" \t 25", 25},  // blanks and tabs are passed over
      {"1 2", 1},
      {"-", 0},
      {"- 5", 0},  // the digits must follow the sign directly
      {"+-5", 0},
      {"\r5", 0},  // only blanks and tabs are passed over
      {"\n5", 0},
      {"\v5", 0},
      {"0x1A", 0},  // no hexadecimal
      {"1e3", 1},   // no exponent for integers
      {"2147483647", kIntMax},
      {"2147483648", kIntMax},  // beyond the 32-bit range: saturates
      {"99999999999999999999999999999999", kIntMax},
      {"-2147483648", kIntMin},
      {"-2147483649", kIntMin},
      {"-99999999999999999999999999999999", kIntMin},
      {"000000000000000000000000000000010", 10},  // leading zeros do not count as size
  };
  for (const auto& row : rows) {
    EXPECT_EQ(readLeadingInteger(row.text), row.value) << "text \"" << row.text << "\"";
  }
}

struct DecimalRow {
  std::string text;
  double value;
};

TEST(NumberReading, LeadingDecimal) {
  // One row a line: the formatter would pack the short rows into columns.
  // clang-format off
  const std::vector<DecimalRow> rows = {
      {"0.05", 0.05},
      {"0.01", 0.01},
      {"0.00999", 0.00999},
      {"0.0099", 0.0099},
      {"0.7", 0.7},
      {"1", 1.0},
      {"2", 2.0},
      {"-1", -1.0},
      {"-0.3", -0.3},
      {"+.25", 0.25},
      {".5", 0.5},
      {"5.", 5.0},
      {" \t0.3", 0.3},
      {"1e-2", 0.01},
      {"5E-3", 0.005},
      {"1e+0", 1.0},
      {"1e", 1.0},            // an exponent needs a digit: the number ends before e
      {"1e+", 1.0},
      {"1e-x", 1.0},
      {"1.5.3", 1.5},
      {"1e2.5", 100.0},
      {"1 e5", 1.0},
      {"0.05abc", 0.05},
      {"", 0.0},
      {"abc", 0.0},
      {".", 0.0},
      {"-.", 0.0},
      {"e5", 0.0},
      {"\r0.5", 0.0},
      {"0,05", 0.0},          // a comma is no decimal mark
      {"inf", 0.0},           // not numbers here
      {"-inf", 0.0},
      {"infinity", 0.0},
      {"nan", 0.0},
      {"NAN", 0.0},
      {"0x1p-3", 0.0},        // hexadecimal reads as its leading 0
      {"0x.8", 0.0},
      {"1e999", kInf},        // out of range: an infinity of the right sign
      {"-1e999", -kInf},
      {"1e-999", 0.0},
      {"1e-320", 1e-320},     // a denormal is still a number
      {"-0", 0.0},
  };
  // clang-format on
  for (const auto& row : rows) {
    EXPECT_EQ(readLeadingDecimal(row.text), row.value) << "text \"" << row.text << "\"";
  }
}

}  // namespace
}  // namespace ostrel
