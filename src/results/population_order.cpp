/*
 * Reads a wanted order of populations and turns it into a permutation of their 0-based indices.
 * readPopulationOrder only splits the text into words and keeps the line of each, and
 * resolvePopulationOrder matches them to the data, using those lines in its errors. The first
 * unknown or repeated name ends the work with an Error.
 */
#include "results/population_order.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include "util/exit_status.h"
#include "util/line_reader.h"
#include "util/nearest_name.h"
#include "util/text_fields.h"

namespace ostrel {

Result<std::vector<OrderName>> readPopulationOrder(const std::string& path) {
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "r"), std::fclose);
  if (!file) {
    return Error{kExitFailure, "cannot read the population order '" + path + "': " + std::strerror(errno)};
  }
  std::vector<OrderName> names;
  std::string line;
  // The number also advances past blank and comment lines, so it matches the line in the file. It
  // starts at 1, which leaves 0 free to mean "not named" in resolvePopulationOrder.
  for (std::int32_t number = 1; readLine(file.get(), line); ++number) {
    const std::string_view text = trimBlanks(line);
    if (text.empty() || text.front() == '%') continue;
    for (const std::string_view word : splitAtBlanks(text)) names.push_back(OrderName{std::string(word), number});
  }
  if (std::ferror(file.get())) {
    return Error{kExitFailure, "cannot read the population order '" + path + "': " + std::strerror(errno)};
  }
  return names;
}

Result<PopulationOrder> resolvePopulationOrder(const std::vector<OrderName>& names, const NameTable& populations,
                                               const std::string& path) {
  const std::int32_t count = populations.count;
  std::vector<std::int32_t> namedOn(static_cast<std::size_t>(count), 0);  // the line, 0: not named
  PopulationOrder result;
  for (const OrderName& entry : names) {
    const std::int32_t index = find(populations, entry.name);
    const std::string where = "--population-order '" + path + "': line " + std::to_string(entry.line);
    // Table indices are 1-based with 0 for no match, hence the index - 1 below.
    if (index == 0) {
      std::string message = where + " names '" + entry.name + "', no population of the data";
      const std::vector<std::string> known(populations.names.begin(), populations.names.end());
      if (const std::optional<std::string> meant = nearestName(entry.name, known)) {
        message += "; did you mean '" + *meant + "'?";
      }
      return Error{kExitFailure, message};
    }
    std::int32_t& seen = namedOn[static_cast<std::size_t>(index - 1)];
    if (seen != 0) {
      return Error{kExitFailure,
                   where + " names '" + entry.name + "' again (first on line " + std::to_string(seen) + ")"};
    }
    seen = entry.line;
    result.order.push_back(index - 1);
  }
  // If the data has A, B and C and the file names only C, the order becomes 2, 0, 1 and leftOut
  // holds A and B.
  for (std::int32_t p = 0; p < count; ++p) {
    if (namedOn[static_cast<std::size_t>(p)] != 0) continue;
    result.order.push_back(p);
    result.leftOut.emplace_back(nameOf(populations, p + 1));
  }
  return result;
}

}  // namespace ostrel
