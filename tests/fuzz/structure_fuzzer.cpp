// Fuzz target: a column layout and any bytes as a STRUCTURE file in it. The
// first byte holds the layout's switches, the second its extra columns and
// missing code; the rest is the file. The reader returns a table or a data
// error naming the file and a line of it; a table goes on through ostrel's
// naming rules and must load in ostrel as the converter counted it.
#include <cstdint>
#include <string>
#include <string_view>

#include "convert/structure_reader.h"
#include "convert/text_source.h"
#include "convert_fuzz_support.h"

namespace {

using namespace ostrel;

constexpr std::size_t kMaxInputBytes = 16384;
constexpr std::string_view kSource = "input.str";

convert::StructureLayout layoutOf(std::uint8_t switches, std::uint8_t more) {
  convert::StructureLayout layout;
  layout.oneRow = (switches & 1) != 0;
  layout.label = (switches & 2) == 0;
  layout.popData = (switches & 4) == 0;
  layout.popFlag = (switches & 8) != 0;
  layout.locData = (switches & 16) != 0;
  layout.phenotype = (switches & 32) != 0;
  layout.markerNames = (switches & 64) != 0;  // the top bit: --rename-markers
  layout.extraCols = more % 3;
  layout.missing = (more & 4) != 0 ? "0" : "-9";
  return layout;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2 || size > kMaxInputBytes) return -1;
  const convert::StructureLayout layout = layoutOf(data[0], data[1]);
  const bool renameMarkers = (data[0] & 128) != 0;
  const std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);
  convert::GenotypeTable table;
  try {
    table = convert::readStructure(convert::splitTextLines(std::string(kSource), text), layout);
  } catch (const convert::ConvertError& error) {
    fuzz::checkDataError(error, kSource);
    return 0;
  }
  fuzz::check(table.format == "STRUCTURE", "the table is not marked STRUCTURE");
  fuzz::check(!describeLayout(layout).empty(), "a layout without a description");
  for (const convert::Individual& individual : table.individuals) {
    fuzz::check(individual.genotypes.size() == table.markers.size(), "an individual's genotypes miss a marker");
    for (const convert::Genotype& genotype : individual.genotypes) {
      fuzz::check(genotype.first != layout.missing && genotype.second != layout.missing,
                  "the missing code kept as an allele");
    }
  }
  fuzz::checkTableConverts(table, kSource, renameMarkers);
  return 0;
}
