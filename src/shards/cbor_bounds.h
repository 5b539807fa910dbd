#pragma once
// Whether bytes hold one CBOR data item that can be built into memory without
// risk, checked before a parser sees them: a parser recurses once per level and
// reserves what a header declares, so a hostile file could overflow the stack or
// ask for more memory than it has bytes.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace ostrel {

// What is wrong, as the tail of a message ("its lists and maps nest deeper than
// 16 levels", "a list declares 1152921504606846976 items where 3 bytes remain"),
// or nothing when the bytes hold exactly one item with lists and maps nested at
// most `maxDepth` deep, every declared length within the bytes that remain,
// definite lengths only, no tags and no bytes after it.
std::optional<std::string> cborBoundsFault(const std::uint8_t* bytes, std::size_t size, std::size_t maxDepth);

}  // namespace ostrel
