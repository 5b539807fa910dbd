/*
 * Checks that runs of blanks, tabs and carriage returns separate fields without yielding empty
 * ones, and which strings count as whole numbers.
 */
#include "util/text_fields.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace ostrel {
namespace {

TEST(TextFields, SplitsAtBlanksTabsAndStrayCarriageReturns) {
  const std::vector<std::string_view> fields = splitAtBlanks("  N215\t1 \t 136\r146  ");
  EXPECT_EQ(fields, (std::vector<std::string_view>{"N215", "1", "136", "146"}));
  EXPECT_TRUE(isWholeNumber("-9"));
  // Leading zeros are accepted.
  EXPECT_TRUE(isWholeNumber("091"));
  EXPECT_FALSE(isWholeNumber("-"));
  EXPECT_FALSE(isWholeNumber("1.5"));
  EXPECT_FALSE(isWholeNumber(""));
}

}  // namespace
}  // namespace ostrel
