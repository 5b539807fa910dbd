#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ostrel {

// Numbers names 1, 2, 3, ... in the order of their first insertion and turns
// an index back into its name. Names are compared exactly, byte by byte and
// case-sensitively ("A" and "A " are different names). Look-ups cost constant
// time on average whatever the order in which names arrive. A SNP panel holds
// one table per marker for its two alleles, so a small table is its names
// alone: the hash index is built only once a table outgrows a scan.
struct NameTable {
  // Hashes strings and string views alike, so a look-up copies nothing.
  struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
  };

  std::int32_t count = 0;
  std::vector<std::string> names;                                                    // names[index - 1]
  std::unordered_map<std::string, std::int32_t, NameHash, std::equal_to<>> indexOf;  // empty while scanned
};

// The index of `name`, added as index count + 1 when it is not yet present.
std::int32_t insert(NameTable& table, std::string_view name);

// The index of `name`, or 0 when it is not present. Never changes the table.
std::int32_t find(const NameTable& table, std::string_view name);

// As find(), trying the name with index `guess` first: data lines come grouped
// (one individual's markers in order), so the caller's guess is mostly right
// and a right guess costs one comparison instead of a hash look-up.
std::int32_t findNear(const NameTable& table, std::string_view name, std::int32_t guess);

// The stored name with this index, or nullptr for an index outside 1 ... count.
// The pointer stays valid until the next insertion into the table.
const char* nameOf(const NameTable& table, std::int32_t index);

}  // namespace ostrel
