// Fuzz target: any bytes as a VCF or BCF file (plain, gzip or bgzip), given to
// the converter as its standard input would be. What htslib does not take for
// VCF or BCF is passed over; the rest is converted, or refused with a data
// error naming the input. A conversion must load in ostrel as the converter
// counted it: its genotypes, individuals, populations and markers.
#include <htslib/hts_log.h>

#include <cstdint>
#include <sstream>

#include "convert/converted_output.h"
#include "convert/input_file.h"
#include "convert/vcf_conversion.h"
#include "convert_fuzz_support.h"
#include "formats/stream_format.h"
#include "vcf_fuzz_support.h"

namespace {

using namespace ostrel;

// Each record is a line of text per sample; longer inputs only slow the search down.
constexpr std::size_t kMaxInputBytes = 65536;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMaxInputBytes) return -1;
  hts_set_log_level(HTS_LOG_OFF);  // as the converter does: its own messages say it all
  convert::InputFile input = convert::openInput("-", fuzz::vcfInputDescriptor(data, size));
  if (input.format.content != StreamContent::vcf && input.format.content != StreamContent::bcf) return 0;
  const convert::VcfSettings settings = fuzz::vcfSettingsFor(size);
  StagedFile output = convert::openConvertedOutput("");
  convert::VcfCounts counts;
  try {
    counts = convert::convertVcf(input, settings, output);
  } catch (const convert::ConvertError& error) {
    fuzz::checkVcfRefusal(error, settings);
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
