/*
 * Walks the bytes of a CBOR item once, header by header, without recursion and without building
 * values, and returns the first fault as text. A stack of counters stands for the nesting: an
 * opened list or map pushes the number of items it owes, each item read takes one off the top, and
 * the walk ends when the stack is empty.
 */
#include "shards/cbor_bounds.h"

#include <vector>

namespace ostrel {

std::optional<std::string> cborBoundsFault(const std::uint8_t* bytes, std::size_t size, std::size_t maxDepth) {
  // The items still to come in each open list or map, the item itself at the bottom.
  std::vector<std::uint64_t> left{1};
  std::size_t at = 0;
  while (!left.empty()) {
    if (left.back() == 0) {
      left.pop_back();
      continue;
    }
    --left.back();
    if (at == size) return std::string("it ends inside an item");
    const std::uint8_t initial = bytes[at++];
    const int major = initial >> 5;
    const int info = initial & 0x1f;
    std::uint64_t argument = static_cast<std::uint64_t>(info);
    if (info >= 24 && info <= 27) {
      // Info 24 to 27 puts the argument in the next 1, 2, 4 or 8 bytes, most significant first: 25
      // gives a width of 2, and the bytes 01 00 give 256.
      const std::size_t width = std::size_t{1} << (info - 24);
      if (size - at < width) return std::string("it ends inside an item");
      argument = 0;
      for (std::size_t b = 0; b < width; ++b) argument = argument << 8 | bytes[at++];
    } else if (info == 31) {
      return std::string(major == 7 ? "it holds a break outside an item of indefinite length"
                                    : "it holds an item of indefinite length");
    } else if (info > 27) {
      return std::string("it holds a reserved header byte");
    }
    const std::uint64_t remaining = size - at;
    switch (major) {
      case 0:
      case 1:
        break;
      case 2:
      case 3:
        if (argument > remaining) {
          return "a string declares " + std::to_string(argument) + " bytes where " + std::to_string(remaining) +
                 " remain";
        }
        at += static_cast<std::size_t>(argument);
        break;
      case 4:
      case 5: {
        // Every item takes one byte at least, a pair of a map two.
        const bool map = major == 5;
        // Halving what remains, instead of doubling the argument, cannot overflow, and it keeps
        // argument * 2 below in range.
        if (argument > (map ? remaining / 2 : remaining)) {
          return std::string(map ? "a map" : "a list") + " declares " + std::to_string(argument) + " items where " +
                 std::to_string(remaining) + " bytes remain";
        }
        // The stack has one entry more than there are open containers: with maxDepth 16, a size of
        // 17 means 16 are open and another is refused.
        if (left.size() > maxDepth) {
          return "its lists and maps nest deeper than " + std::to_string(maxDepth) + " levels";
        }
        left.push_back(map ? argument * 2 : argument);
        break;
      }
      case 6:
        return std::string("it holds a tag");
      default:
        // false, true, null, undefined and the three widths of floating-point numbers.
        if (info < 20 || info == 24) return std::string("it holds an unassigned simple value");
        break;
    }
  }
  if (at != size) return std::string("more bytes follow its end");
  return std::nullopt;
}

}  // namespace ostrel
