#include "names/name_table.h"

namespace ostrel {

std::int32_t insert(NameTable& table, std::string_view name) {
  if (const auto it = table.indexOf.find(name); it != table.indexOf.end()) return it->second;
  ++table.count;
  table.indexOf.emplace(std::string(name), table.count);
  table.names.emplace_back(name);
  return table.count;
}

std::int32_t find(const NameTable& table, std::string_view name) {
  auto it = table.indexOf.find(name);
  return it == table.indexOf.end() ? 0 : it->second;
}

const char* nameOf(const NameTable& table, std::int32_t index) {
  if (index < 1 || index > table.count) return nullptr;
  return table.names[static_cast<std::size_t>(index - 1)].c_str();
}

}  // namespace ostrel
