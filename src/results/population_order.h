#pragma once
// The order the page shows the populations in (--population-order FILE): a text file of
// population names, in the order wanted, separated by blanks, tabs or line ends (one a line, or
// a line per continent); lines starting with "%" are comments. The populations it leaves out
// follow in the data's order.
#include <cstdint>
#include <string>
#include <vector>

#include "names/name_table.h"
#include "util/error.h"

namespace ostrel {

// The names of an order file, each with its line.
struct OrderName {
  std::string name;
  std::int32_t line = 0;
};

// Reads the file `path` (status 1 and the file named when it cannot be read).
Result<std::vector<OrderName>> readPopulationOrder(const std::string& path);

struct PopulationOrder {
  std::vector<std::int32_t> order;   // every population once, 0-based, as the page shows them
  std::vector<std::string> leftOut;  // populations the file did not name, in the data's order
};

// The names resolved against the data's populations: a name that is no population of the data,
// or one named twice, is an Error (status 1) naming the file `path` and the line.
Result<PopulationOrder> resolvePopulationOrder(const std::vector<OrderName>& names, const NameTable& populations,
                                               const std::string& path);

}  // namespace ostrel
