/*
 * Judges from a file's first lines whether they form a STRUCTURE table and which columns it has.
 * Blank lines are dropped and a leading row of names is set apart; one pass over the remaining
 * rows then checks their width and numbers while tracking how labels repeat and whether the third
 * column stays constant.
 */
#include "formats/structure_shape.h"

#include <string_view>
#include <vector>

#include "util/text_fields.h"

namespace ostrel {
namespace {

constexpr std::size_t kLeastRows = 4;
constexpr std::size_t kLeastFields = 6;  // ostrel's five, and one more

bool allWholeAfterFirst(const std::vector<std::string_view>& fields) {
  for (std::size_t k = 1; k < fields.size(); ++k) {
    if (!isWholeNumber(fields[k])) return false;
  }
  return true;
}

}  // namespace

std::optional<StructureShape> recogniseStructure(std::span<const std::string> lines) {
  std::vector<std::vector<std::string_view>> rows;
  for (const std::string& line : lines) {
    const std::string_view text = trimBlanks(line);
    if (text.empty()) continue;
    if (text.front() == '%') return std::nullopt;
    rows.push_back(splitAtBlanks(text));
  }
  StructureShape shape;
  std::size_t first = 0;
  if (!rows.empty() && !allWholeAfterFirst(rows.front())) {
    // Locus names: one per locus, fewer than a data row's label and loci.
    if (rows.size() < 2 || rows.front().size() >= rows[1].size()) return std::nullopt;
    shape.markerNames = true;
    first = 1;
  }
  const std::span<const std::vector<std::string_view>> data(rows.begin() + static_cast<std::ptrdiff_t>(first),
                                                            rows.end());
  // The row count is tested first, so front() is never taken of an empty span; six fields also
  // make index 2 valid below.
  if (data.size() < kLeastRows || data.front().size() < kLeastFields) return std::nullopt;
  bool paired = true;
  bool single = true;
  bool flagLike = data.front()[2] == "0" || data.front()[2] == "1";
  for (std::size_t k = 0; k < data.size(); ++k) {
    if (data[k].size() != data.front().size() || !allWholeAfterFirst(data[k])) return std::nullopt;
    flagLike = flagLike && data[k][2] == data.front()[2];
    const bool sameAsNext = k + 1 < data.size() && data[k][0] == data[k + 1][0];
    if (sameAsNext) single = false;
    // Rows 0-1, 2-3, ... share a label; the last row may have lost its partner to the cut.
    if (k % 2 == 0 ? !sameAsNext && k + 1 < data.size() : sameAsNext) paired = false;
  }
  // Labels A A B B keep only paired, A B C D only single, and A A A A neither, because row 1
  // matches row 2. With at least four rows, the first comparison already clears one of the two, so
  // both cannot hold here.
  if (!paired && !single) return std::nullopt;
  shape.oneRow = !paired;
  shape.popFlag = flagLike;
  return shape;
}

}  // namespace ostrel
