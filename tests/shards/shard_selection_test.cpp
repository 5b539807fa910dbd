// The shard a run computes, as the command line gives it.
#include "shards/shard_selection.h"

#include <gtest/gtest.h>

#include <string>

namespace ostrel {
namespace {

// The two numbers are compared for accepted texts only; refused cases carry 0, 0 to fill the
// fields.
struct SelectionCase {
  std::string text;
  bool accepted;
  std::int32_t shard;
  std::int32_t shards;
};

class ShardSelectionText : public ::testing::TestWithParam<SelectionCase> {};

// The message is compared as a whole, so out-of-range and malformed texts must all give the same
// one. The ASSERT on has_value stops the test before an empty selection is dereferenced.
TEST_P(ShardSelectionText, IsReadOnlyAsKOfNWithinRange) {
  const SelectionCase& c = GetParam();
  std::string error;
  const std::optional<ShardSelection> selection = readShardSelection(c.text, error);
  ASSERT_EQ(selection.has_value(), c.accepted) << c.text;
  if (c.accepted) {
    EXPECT_EQ(selection->shard, c.shard);
    EXPECT_EQ(selection->shards, c.shards);
  } else {
    EXPECT_EQ(error, "give K/N, the shard K of N shards, with 1 <= K <= N <= 100000");
  }
}

// The cases sit at the limits: 0/4 and 5/4 lie just outside 1 to 4, and 1/100001 is one above the
// largest N. A leading zero is accepted, so 03/4 is shard 3, but a sign, a blank or a trailing
// character is not. 99999999999 does not fit in 32 bits and must be refused, not wrapped.
INSTANTIATE_TEST_SUITE_P(Texts, ShardSelectionText,
                         ::testing::Values(SelectionCase{"1/1", true, 1, 1}, SelectionCase{"7/16", true, 7, 16},
                                           SelectionCase{"100000/100000", true, 100000, 100000},
                                           SelectionCase{"03/4", true, 3, 4}, SelectionCase{"0/4", false, 0, 0},
                                           SelectionCase{"5/4", false, 0, 0}, SelectionCase{"1/100001", false, 0, 0},
                                           SelectionCase{"1/0", false, 0, 0}, SelectionCase{"-1/4", false, 0, 0},
                                           SelectionCase{"+1/4", false, 0, 0}, SelectionCase{"1 /4", false, 0, 0},
                                           SelectionCase{"1/4/", false, 0, 0}, SelectionCase{"1/4x", false, 0, 0},
                                           SelectionCase{"4", false, 0, 0}, SelectionCase{"/4", false, 0, 0},
                                           SelectionCase{"", false, 0, 0},
                                           SelectionCase{"99999999999/1", false, 0, 0}));

}  // namespace
}  // namespace ostrel
