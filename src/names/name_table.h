#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ostrel {

// Numbers names 1, 2, 3, ... in the order of their first insertion and turns
// an index back into its name. Names are compared exactly, byte by byte and
// case-sensitively ("A" and "A " are different names). Look-ups cost constant
// time on average whatever the order in which names arrive.
struct NameTable {
  std::int32_t count = 0;
  std::unordered_map<std::string, std::int32_t> indexOf;
  std::vector<std::string> names;  // names[index - 1]
};

// The index of `name`, added as index count + 1 when it is not yet present.
std::int32_t insert(NameTable& table, std::string_view name);

// The index of `name`, or 0 when it is not present. Never changes the table.
std::int32_t find(const NameTable& table, std::string_view name);

// The stored name with this index, or nullptr for an index outside 1 ... count.
// The pointer stays valid as long as the table lives and is not inserted into.
const char* nameOf(const NameTable& table, std::int32_t index);

}  // namespace ostrel
