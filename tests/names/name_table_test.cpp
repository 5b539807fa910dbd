// The name table numbers names in the order of their first insertion and
// turns an index back into its name; every array of a run is indexed by it.
#include "names/name_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

namespace ostrel {
namespace {

TEST(NameTable, NumbersNamesInOrderOfFirstInsertion) {
  NameTable table;
  EXPECT_EQ(insert(table, "b2"), 1);
  EXPECT_EQ(insert(table, "a1"), 2);
  EXPECT_EQ(insert(table, "c3"), 3);
  EXPECT_EQ(insert(table, "a1"), 2);  // present already: nothing changes
  EXPECT_EQ(table.count, 3);

  EXPECT_EQ(find(table, "c3"), 3);
  EXPECT_EQ(find(table, "d4"), 0);
  EXPECT_EQ(table.count, 3);  // find never adds
  EXPECT_STREQ(nameOf(table, 1), "b2");
  EXPECT_STREQ(nameOf(table, 2), "a1");
  EXPECT_STREQ(nameOf(table, 3), "c3");
}

TEST(NameTable, NewTableKnowsNoNameAndStartsAtOne) {
  NameTable table;
  EXPECT_EQ(find(table, "a1"), 0);
  EXPECT_EQ(find(table, ""), 0);
  EXPECT_EQ(nameOf(table, 1), nullptr);
  EXPECT_EQ(insert(table, "zz"), 1);
  EXPECT_EQ(table.count, 1);
}

// Each pair must be two different names: comparison is exact, byte by byte
// and case-sensitive, and no character is trimmed or folded.
TEST(NameTable, ComparesNamesExactly) {
  const std::vector<std::pair<std::string, std::string>> pairs = {
      {"A1", "a1"},       // case
      {"A", "A "},        // trailing blank
      {"A", " A"},        // leading blank
      {"120", "0120"},    // alleles are names, not numbers
      {"L1", "L1\r"},     // a stray carriage return is part of a name
      {"a\tb", "a b"},    // tab against blank
      {"\xc3\xa9", "e"},  // bytes above 127
      {"\xff", "\x7f"},   // a byte a signed char would read as negative
      {"", " "},          // the empty name is a name of its own
      {"ab", "abc"},      // a prefix is a different name
  };
  for (const auto& [first, second] : pairs) {
    SCOPED_TRACE("\"" + first + "\" vs \"" + second + "\"");
    NameTable table;
    EXPECT_EQ(insert(table, first), 1);
    EXPECT_EQ(find(table, second), 0);
    EXPECT_EQ(insert(table, second), 2);
    EXPECT_EQ(insert(table, first), 1);
    EXPECT_EQ(nameOf(table, 1), first);
    EXPECT_EQ(nameOf(table, 2), second);
  }
}

TEST(NameTable, NameOfOutsideOneToCountIsNull) {
  NameTable table;
  insert(table, "north");
  insert(table, "south");
  for (const std::int32_t index :
       {0, -1, 3, 4, std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::min()}) {
    EXPECT_EQ(nameOf(table, index), nullptr) << "index " << index;
  }
  EXPECT_STREQ(nameOf(table, 2), "south");
}

// Names that arrive sorted (ind0001, ind0002, ...) are the usual case in real
// files; every one keeps its own index and round-trips through the table.
TEST(NameTable, ManySortedNamesRoundTrip) {
  constexpr int kNames = 5000;
  NameTable table;
  auto nameFor = [](int k) {
    std::string digits = std::to_string(k);
    return "ind" + std::string(5 - digits.size(), '0') + digits;
  };
  for (int k = 1; k <= kNames; ++k) ASSERT_EQ(insert(table, nameFor(k)), k);
  ASSERT_EQ(table.count, kNames);
  for (int k = 1; k <= kNames; ++k) {
    ASSERT_EQ(find(table, nameFor(k)), k);
    ASSERT_EQ(nameOf(table, k), nameFor(k));
  }
  EXPECT_EQ(find(table, "ind00000"), 0);
}

// The table keeps its own copy: the caller's buffer may change afterwards,
// as the line buffer of the loader does for every line.
TEST(NameTable, KeepsItsOwnCopyOfTheName) {
  NameTable table;
  std::string buffer = "north";
  insert(table, buffer);
  buffer = "south";
  EXPECT_STREQ(nameOf(table, 1), "north");
  EXPECT_EQ(find(table, "north"), 1);
  EXPECT_EQ(find(table, "south"), 0);
}

// A small table is scanned, a larger one hashed: every name keeps its index
// and every absent name is absent on both sides of the switch, including
// names that differ from a present one only in their last byte or length.
// "<prefix><k>", built by appending (g++ 12 warns wrongly on numbered("m", k)).
std::string numbered(const char* prefix, int k) {
  std::string name = prefix;
  name += std::to_string(k);
  return name;
}

TEST(NameTable, FindsTheSameWhileTheTableGrowsPastTheScannedSize) {
  NameTable table;
  for (int k = 1; k <= 20; ++k) {
    ASSERT_EQ(insert(table, numbered("m", k)), k);
    for (int j = 1; j <= k; ++j) ASSERT_EQ(find(table, numbered("m", j)), j) << "table of " << k;
    EXPECT_EQ(find(table, numbered("m", k + 1)), 0) << "table of " << k;
    EXPECT_EQ(find(table, "m"), 0) << "table of " << k;
    EXPECT_EQ(find(table, "m1 "), 0) << "table of " << k;
    // A SNP's two alleles cost their names alone: no index until the scan gives way to it.
    EXPECT_EQ(table.indexOf.size(), k <= 8 ? 0u : static_cast<std::size_t>(k)) << "table of " << k;
  }
}

// A run holds one table per marker in a vector: a table that moves without throwing is moved,
// not copied, as the vector grows.
static_assert(std::is_nothrow_move_constructible_v<NameTable>);

// findNear answers exactly as find, whatever the guess: right, wrong, or no
// index at all; in a small (scanned) table and a large (hashed) one.
TEST(NameTable, FindNearAnswersAsFindWhateverTheGuess) {
  struct Case {
    const char* name;
    std::int32_t guess;
  };
  const Case cases[] = {{"n2", 2},  {"n2", 3},    {"n2", 0},
                        {"n2", -1}, {"n2", 1000}, {"n2", std::numeric_limits<std::int32_t>::max()},
                        {"x", 2},   {"x", 0},     {"", 1}};
  for (const int size : {3, 40}) {
    NameTable table;
    for (int k = 1; k <= size; ++k) insert(table, numbered("n", k));
    for (const Case& c : cases) {
      EXPECT_EQ(findNear(table, c.name, c.guess), find(table, c.name)) << c.name << " near " << c.guess;
    }
    EXPECT_EQ(findNear(table, "n3", 3), 3);
    EXPECT_EQ(table.count, size);  // never adds
  }
}

}  // namespace
}  // namespace ostrel
