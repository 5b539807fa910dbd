#include "convert/format_detection.h"

#include <optional>
#include <string>
#include <vector>

#include "convert/convert_error.h"
#include "formats/genepop_shape.h"
#include "util/text_fields.h"

namespace ostrel::convert {

namespace {

// The reason a format does not fit; empty when it does.
std::string structureMismatch(const TextSource& source) {
  std::vector<std::size_t> rowLines;
  for (std::size_t k = 0; k < source.lines.size(); ++k) {
    const std::string_view text = trimBlanks(source.lines[k]);
    if (text.empty()) continue;
    const std::string line = std::to_string(k + 1);
    if (text.find(',') != std::string_view::npos) return "line " + line + " has a comma (STRUCTURE has none)";
    if (k > 0 && isGenepopPopLine(text)) return "line " + line + " is a 'Pop' line";
    rowLines.push_back(k);
  }
  if (rowLines.empty()) return "it has no rows";
  // The first row may name the loci; the data rows start at the first row ending in a number.
  std::size_t first = 0;
  if (!isWholeNumber(splitAtBlanks(source.lines[rowLines[0]]).back())) first = 1;
  if (first == rowLines.size()) return "it has no data row ending in a whole number (as STRUCTURE alleles are)";
  // Rows of unequal length do not make a file less STRUCTURE-like: the reader then names the
  // row that breaks the layout, which helps more than a failed detection.
  for (std::size_t r = first; r < rowLines.size(); ++r) {
    const std::vector<std::string_view> fields = splitAtBlanks(source.lines[rowLines[r]]);
    const std::string line = std::to_string(rowLines[r] + 1);
    if (fields.size() < 2) return "line " + line + " has a single field";
    if (!isWholeNumber(fields.back())) return "line " + line + " does not end in a whole number";
  }
  return {};
}

}  // namespace

SourceFormat detectFormat(const TextSource& source) {
  const std::string notGenepop = genepopMismatch(source.lines);
  const std::string notStructure = structureMismatch(source);
  if (notGenepop.empty() && !notStructure.empty()) return SourceFormat::genepop;
  if (notStructure.empty() && !notGenepop.empty()) return SourceFormat::structure;
  std::string message = "cannot tell whether " + inQuotes(source.name) + " is GENEPOP or STRUCTURE: ";
  if (notGenepop.empty()) {
    message += "it fits both";
  } else {
    message += "not GENEPOP, as " + notGenepop + "; not STRUCTURE, as " + notStructure;
  }
  message += "; give --from genepop or --from structure";
  throw usageError(message);
}

}  // namespace ostrel::convert
