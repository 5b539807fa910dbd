#include "names/name_table.h"

namespace ostrel {

namespace {

// Up to this many names a scan of the names beats hashing: the few alleles of
// a marker sit in one or two cache lines, the hash nodes anywhere in memory.
constexpr std::int32_t kScannedNames = 8;

}  // namespace

std::int32_t insert(NameTable& table, std::string_view name) {
  if (const std::int32_t index = find(table, name); index != 0) return index;
  ++table.count;
  table.names.emplace_back(name);
  if (table.count == kScannedNames + 1) {
    for (std::int32_t index = 1; index <= table.count; ++index) {
      table.indexOf.emplace(table.names[static_cast<std::size_t>(index - 1)], index);
    }
  } else if (table.count > kScannedNames) {
    table.indexOf.emplace(std::string(name), table.count);
  }
  return table.count;
}

std::int32_t find(const NameTable& table, std::string_view name) {
  if (table.count <= kScannedNames) {
    for (std::int32_t index = 1; index <= table.count; ++index) {
      if (table.names[static_cast<std::size_t>(index - 1)] == name) return index;
    }
    return 0;
  }
  auto it = table.indexOf.find(name);
  return it == table.indexOf.end() ? 0 : it->second;
}

std::int32_t findNear(const NameTable& table, std::string_view name, std::int32_t guess) {
  if (guess >= 1 && guess <= table.count && table.names[static_cast<std::size_t>(guess - 1)] == name) return guess;
  return find(table, name);
}

const char* nameOf(const NameTable& table, std::int32_t index) {
  if (index < 1 || index > table.count) return nullptr;
  return table.names[static_cast<std::size_t>(index - 1)].c_str();
}

}  // namespace ostrel
