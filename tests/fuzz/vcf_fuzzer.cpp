// Fuzz target: any bytes as a VCF or BCF file (plain, gzip or bgzip), given to
// the converter as its standard input would be. What htslib does not take for
// VCF or BCF is passed over; the rest is converted, or refused with a data
// error naming the input. A conversion must load in ostrel as the converter
// counted it: its genotypes, individuals, populations and markers.
#include <htslib/hts_log.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <sstream>
#include <string>

#include "convert/converted_output.h"
#include "convert/input_file.h"
#include "convert/population_map.h"
#include "convert/vcf_conversion.h"
#include "convert_fuzz_support.h"
#include "formats/stream_format.h"

namespace {

using namespace ostrel;

// Each record is a line of text per sample; longer inputs only slow the search down.
constexpr std::size_t kMaxInputBytes = 65536;
constexpr std::string_view kSource = "standard input";

// Names samples that the seed files use, in two populations, so that some
// inputs are converted with a map and leave samples out.
convert::PopulationMap seedMap() {
  return convert::parsePopulationMap("popmap.txt", "s1 north\ns2 south\ns3 north\nNA00001 north\nNA00002 south\n");
}

// A descriptor over the input that can seek, as a named file's can; the
// converter reads a duplicate of it.
int inputDescriptor(const std::uint8_t* data, std::size_t size) {
  static const int descriptor = memfd_create("vcf_fuzzer", 0);
  if (descriptor < 0) fuzz::fail("cannot create the input's memory file");
  if (ftruncate(descriptor, 0) != 0 || pwrite(descriptor, data, size, 0) != static_cast<ssize_t>(size) ||
      lseek(descriptor, 0, SEEK_SET) != 0) {
    fuzz::fail("cannot write the input's memory file");
  }
  return descriptor;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMaxInputBytes) return -1;
  static const convert::PopulationMap map = seedMap();
  hts_set_log_level(HTS_LOG_OFF);  // as the converter does: its own messages say it all
  convert::InputFile input = convert::openInput("-", inputDescriptor(data, size));
  if (input.format.content != StreamContent::vcf && input.format.content != StreamContent::bcf) return 0;
  // The input's length picks the settings, so that each input is converted one way only.
  convert::VcfSettings settings;
  settings.passOnly = size % 2 == 1;
  settings.renameMarkers = size % 3 == 1;
  if (size % 5 == 2) settings.populationMap = &map;
  StagedFile output = convert::openConvertedOutput("");
  convert::VcfCounts counts;
  try {
    counts = convert::convertVcf(input, settings, output);
  } catch (const convert::ConvertError& error) {
    // The map's own faults cannot arise: it is fixed; a map naming no sample is the map's error.
    fuzz::checkDataError(error, settings.populationMap != nullptr && error.error().message.rfind("popmap.txt:", 0) == 0
                                    ? std::string_view("popmap.txt")
                                    : kSource);
    return 0;
  }
  std::ostringstream text;
  convert::deliverConverted(output, text);
  fuzz::check(counts.markersWritten <= counts.markers && counts.markers + counts.recordsFiltered == counts.records,
              "the record counts do not add up");
  fuzz::check(counts.individualsWritten + counts.individualsUntyped == counts.samplesConverted,
              "the sample counts do not add up");
  fuzz::checkLoadsAsWritten(text.str(), {counts.genotypesWritten, counts.individualsWritten, counts.populationsWritten,
                                         counts.markersWritten});
  return 0;
}
