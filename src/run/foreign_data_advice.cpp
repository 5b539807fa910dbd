/*
 * Turns a recognised foreign format into one sentence of advice with the command to run, or
 * nothing when the path is empty, "-" or not recognised.
 */
#include "run/foreign_data_advice.h"

#include "formats/foreign_format.h"

namespace ostrel {

std::optional<std::string> foreignDataAdvice(const std::string& path) {
  if (path.empty() || path == "-") return std::nullopt;
  const std::optional<ForeignFormatHint> hint = recogniseForeignFormat(path);
  if (!hint) return std::nullopt;
  // Returns before the conversion wording, so the notes on POPMAP and guessed columns never join a
  // decompression hint.
  if (hint->decompressFirst) {
    return path + " is " + hint->format +
           ", and ostrel reads its genotype data as plain text; decompress it first: " + hint->command;
  }
  std::string advice = path + " is a " + hint->format + " file, not ostrel's genotype data; convert it first";
  if (hint->needsPopulationMap) advice += ", with your file of 'sample population' lines in place of POPMAP";
  if (hint->columnsGuessed) {
    advice += " (the options name the columns the file appears to have; its STRUCTURE parameter file settles them)";
  }
  return advice + ": " + hint->command;
}

}  // namespace ostrel
