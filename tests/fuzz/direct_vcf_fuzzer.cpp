// Fuzz target: any bytes as a VCF or BCF file read by ostrel itself: the
// converter's reader hands its calls to the compact store. What htslib does
// not take for VCF or BCF is passed over; a refusal must be a data error
// naming the input, and the store must hold exactly what loading the
// converter's lines of the same bytes gives: every name, count and genotype.
#include <htslib/hts_log.h>

#include <cstdint>

#include "convert/input_file.h"
#include "convert/vcf_conversion.h"
#include "direct_fuzz_support.h"
#include "formats/stream_format.h"
#include "vcf_fuzz_support.h"

namespace {

using namespace ostrel;

constexpr std::size_t kMaxInputBytes = 65536;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMaxInputBytes) return -1;
  hts_set_log_level(HTS_LOG_OFF);
  const convert::VcfSettings settings = fuzz::vcfSettingsFor(size);
  convert::InputFile direct = convert::openInput("-", fuzz::vcfInputDescriptor(data, size));
  if (direct.format.content != StreamContent::vcf && direct.format.content != StreamContent::bcf) return 0;
  fuzz::checkFrontEndsAgree([&](GenotypeBuilder& builder) { convert::readVcf(direct, settings, builder); },
                            [&](StagedFile& output) {
                              // The same bytes again, read from their start.
                              convert::InputFile viaText =
                                  convert::openInput("-", fuzz::vcfInputDescriptor(data, size));
                              convert::convertVcf(viaText, settings, output);
                            },
                            [&](const convert::ConvertError& error) { fuzz::checkVcfRefusal(error, settings); });
  return 0;
}
