// Fuzz target: any bytes as a VCF or BCF file read by ostrel itself: the
// converter's reader hands its calls to the compact store. What htslib does
// not take for VCF or BCF is passed over; a refusal must be a data error
// naming the input, and the store must hold exactly what loading the
// converter's lines of the same bytes gives: every name, count and genotype.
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
#include "import/genotype_builder.h"

namespace {

using namespace ostrel;

constexpr std::size_t kMaxInputBytes = 65536;
constexpr std::string_view kSource = "standard input";

convert::PopulationMap seedMap() {
  return convert::parsePopulationMap("popmap.txt", "s1 north\ns2 south\ns3 north\nNA00001 north\nNA00002 south\n");
}

int inputDescriptor(const std::uint8_t* data, std::size_t size) {
  static const int descriptor = memfd_create("direct_vcf_fuzzer", 0);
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
  hts_set_log_level(HTS_LOG_OFF);
  convert::VcfSettings settings;
  settings.passOnly = size % 2 == 1;
  settings.renameMarkers = size % 3 == 1;
  if (size % 5 == 2) settings.populationMap = &map;
  // One reading thread: htslib's threaded decompression leaks a few blocks of
  // its pool on some damaged BGZF streams, which would hide every other finding.
  settings.threads = 1;

  convert::InputFile direct = convert::openInput("-", inputDescriptor(data, size));
  if (direct.format.content != StreamContent::vcf && direct.format.content != StreamContent::bcf) return 0;
  GenotypeBuilder builder;
  std::string directFailure;
  try {
    convert::readVcf(direct, settings, builder);
  } catch (const convert::ConvertError& error) {
    fuzz::checkDataError(error, settings.populationMap != nullptr && error.error().message.rfind("popmap.txt:", 0) == 0
                                    ? std::string_view("popmap.txt")
                                    : kSource);
    directFailure = error.error().message;
  }

  // The same bytes through the converter's lines and ostrel's text loader.
  convert::InputFile viaText = convert::openInput("-", inputDescriptor(data, size));
  StagedFile output = convert::openConvertedOutput("");
  try {
    convert::convertVcf(viaText, settings, output);
  } catch (const convert::ConvertError& error) {
    fuzz::check(error.error().message == directFailure, "the two front ends refuse the bytes differently");
    return 0;
  }
  fuzz::check(directFailure.empty(), "ostrel refuses bytes the converter takes");
  const GenotypeData stored = builder.finish();
  std::ostringstream text;
  convert::deliverConverted(output, text);
  const std::string lines = text.str();
  std::FILE* stream = fmemopen(const_cast<char*>(lines.data()), lines.size(), "r");
  if (!stream) fuzz::fail("cannot open a stream over the converted data");
  const Result<GenotypeData> loaded = loadGenotypeData(stream);
  fuzz::check(static_cast<bool>(loaded), "the converted data cannot be loaded");
  fuzz::checkSameData(stored, *loaded);
  fuzz::check(stored.genotypeLines == loaded->genotypeLines, "the store and the lines count other genotypes");
  if (stored.nIndividuals > 0) fuzz::checkLoadedData(stored);
  return 0;
}
