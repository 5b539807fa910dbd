// Numbers in the result tables: the shortest text that reads back to the same
// double, and the words R and pandas read for infinities.
#include "util/number_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace ostrel {
namespace {

struct TextRow {
  double value;
  const char* text;
};

TEST(NumberText, ShortestFormsOfTypicalValues) {
  const std::vector<TextRow> rows = {
      {0.95, "0.95"},
      {1.0, "1"},
      {0.0, "0"},
      {-0.0, "-0"},
      {0.00001, "1e-05"},
      {0.1 + 0.2, "0.30000000000000004"},
      {1.0 / 3.0, "0.3333333333333333"},
      {2.0 / 101.0, "0.019801980198019802"},
      {-12.345678901234567, "-12.345678901234567"},
      {123456789.0, "123456789"},
      {5e-324, "5e-324"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
      {std::numeric_limits<double>::infinity(), "Inf"},
      {-std::numeric_limits<double>::infinity(), "-Inf"},
      {std::numeric_limits<double>::quiet_NaN(), "NA"},
  };
  for (const TextRow& row : rows) EXPECT_EQ(shortestText(row.value), row.text) << row.text;
}

// strtod must give back the very same bits, for the fractions the tables hold
// (count / R, (count + 1) / (R + 1)) and for arbitrary doubles.
TEST(NumberText, EveryTextReadsBackToTheSameDouble) {
  std::vector<double> values;
  for (int count = 0; count <= 10000; ++count) {
    values.push_back(static_cast<double>(count) / 10000.0);
    values.push_back(static_cast<double>(count + 1) / 10001.0);
  }
  std::mt19937_64 bits(20240501);
  while (values.size() < 200000) {
    const double value = std::bit_cast<double>(bits());
    if (std::isfinite(value)) values.push_back(value);
  }
  for (const double value : values) {
    const std::string text = shortestText(value);
    const double back = std::strtod(text.c_str(), nullptr);
    ASSERT_EQ(std::bit_cast<std::uint64_t>(back), std::bit_cast<std::uint64_t>(value)) << text;
  }
}

TEST(NumberText, IntegersAppendTheirDigits) {
  std::string line = "n=";
  appendInteger(line, 0);
  line += ',';
  appendInteger(line, -42);
  line += ',';
  appendInteger(line, std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(line, "n=0,-42,-9223372036854775808");
}

}  // namespace
}  // namespace ostrel
