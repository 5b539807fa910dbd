// The option a misspelt word most likely means: slips of a letter or two, swapped neighbours and
// words cut short find their name; unrelated or ambiguous words find none.
#include "util/nearest_name.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace ostrel {
namespace {

TEST(EditDistance, CountsInsertionsDeletionsReplacementsAndSwaps) {
  struct Row {
    const char* a;
    const char* b;
    std::size_t distance;
  };
  for (const Row& row : {Row{"", "", 0}, Row{"", "abc", 3}, Row{"abc", "", 3}, Row{"generation", "generations", 1},
                         Row{"generatoins", "generations", 1}, Row{"replicates", "replications", 3},
                         Row{"kitten", "sitting", 3}, Row{"ab", "ba", 1}, Row{"ca", "abc", 3}}) {
    EXPECT_EQ(editDistance(row.a, row.b), row.distance) << row.a << " / " << row.b;
    EXPECT_EQ(editDistance(row.b, row.a), row.distance) << row.b << " / " << row.a;
  }
}

TEST(NearestName, FindsTheOptionAUserMostLikelyMeant) {
  const std::vector<std::string> names{"output",  "generations", "replications", "alpha",  "comment", "list-data",
                                       "threads", "seed",        "streams",      "method", "shard",   "partial",
                                       "merge",   "no-analytic", "quiet",        "tables", "html",    "version"};
  struct Row {
    const char* word;
    std::optional<std::string> meant;
  };
  for (const Row& row : {
           Row{"generation", "generations"},
           Row{"genrations", "generations"},
           Row{"replicates", "replications"},
           Row{"tabels", "tables"},
           Row{"quite", "quiet"},
           Row{"gen", "generations"},    // cut short, one name starts so
           Row{"s", std::nullopt},       // seed, streams, shard: no one name
           Row{"colour", std::nullopt},  // nothing near
           Row{"stream", "streams"},
           Row{"analytic", std::nullopt},  // too far from no-analytic, which it does not start
           Row{"", std::nullopt},
       }) {
    EXPECT_EQ(nearestName(row.word, names), row.meant) << row.word;
  }
}

TEST(NearestName, TwoNamesEquallyNearGiveNone) {
  const std::vector<std::string> names{"cat", "car"};
  EXPECT_EQ(nearestName("caz", names), std::nullopt);
  EXPECT_EQ(nearestName("cat", names), "cat");
}

}  // namespace
}  // namespace ostrel
