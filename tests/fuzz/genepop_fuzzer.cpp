// Fuzz target: any bytes as a GENEPOP file, read with each way of naming the
// populations. The reader returns a table or a data error naming the file and
// a line of it; a table goes on through ostrel's naming rules and must load in
// ostrel as the converter counted it.
#include <cstdint>
#include <string>
#include <string_view>

#include "convert/genepop_reader.h"
#include "convert/text_source.h"
#include "convert_fuzz_support.h"

namespace {

using namespace ostrel;

// GENEPOP files are small; longer inputs only slow the search down.
constexpr std::size_t kMaxInputBytes = 16384;
constexpr std::string_view kSource = "input.gen";

void readAs(const convert::TextSource& source, convert::PopulationNaming naming, bool renameMarkers) {
  convert::GenotypeTable table;
  try {
    table = convert::readGenepop(source, naming);
  } catch (const convert::ConvertError& error) {
    fuzz::checkDataError(error, kSource);
    return;
  }
  fuzz::check(table.format == "GENEPOP", "the table is not marked GENEPOP");
  for (const convert::Individual& individual : table.individuals) {
    fuzz::check(individual.genotypes.size() == table.markers.size(), "an individual's genotypes miss a marker");
    fuzz::check(individual.line >= 1 && individual.line <= source.lines.size(),
                "an individual's line is not in the file");
    for (const convert::Genotype& genotype : individual.genotypes) {
      fuzz::check(!genotype.first || !genotype.first->empty(), "an allele code is empty");
      fuzz::check(!genotype.second || !genotype.second->empty(), "an allele code is empty");
    }
  }
  fuzz::checkTableConverts(table, kSource, renameMarkers);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMaxInputBytes) return -1;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  convert::TextSource source;
  try {
    source = convert::splitTextLines(std::string(kSource), text);
  } catch (const convert::ConvertError& error) {
    fuzz::checkDataError(error, kSource);
    return 0;
  }
  readAs(source, convert::PopulationNaming::popLine, false);
  readAs(source, convert::PopulationNaming::firstIndividual, true);
  readAs(source, convert::PopulationNaming::lastIndividual, false);
  return 0;
}
