// What the two VCF targets share: the input as a file that can seek, the
// settings its length picks, the population map and the check of a refusal.
#pragma once
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "convert/population_map.h"
#include "convert/vcf_conversion.h"
#include "convert_fuzz_support.h"

namespace ostrel::fuzz {

// The name under which the converter reads its standard input.
inline constexpr std::string_view kVcfSource = "standard input";

// Names samples that the seed files use, in two populations, so that some
// inputs are read with a map and leave samples out.
inline const convert::PopulationMap& vcfSeedMap() {
  static const convert::PopulationMap map =
      convert::parsePopulationMap("popmap.txt", "s1 north\ns2 south\ns3 north\nNA00001 north\nNA00002 south\n");
  return map;
}

// A descriptor over the input that can seek, as a named file's can, at its
// start; the reader opens a duplicate of it. Each call rewrites the one file.
inline int vcfInputDescriptor(const std::uint8_t* data, std::size_t size) {
  static const int descriptor = memfd_create("vcf_fuzz_input", 0);
  if (descriptor < 0) fail("cannot create the input's memory file");
  if (ftruncate(descriptor, 0) != 0 || pwrite(descriptor, data, size, 0) != static_cast<ssize_t>(size) ||
      lseek(descriptor, 0, SEEK_SET) != 0) {
    fail("cannot write the input's memory file");
  }
  return descriptor;
}

// The input's length picks the settings, so that each input is read one way only.
inline convert::VcfSettings vcfSettingsFor(std::size_t size) {
  convert::VcfSettings settings;
  settings.passOnly = size % 2 == 1;
  settings.renameMarkers = size % 3 == 1;
  if (size % 5 == 2) settings.populationMap = &vcfSeedMap();
  // One reading thread: htslib's threaded decompression leaks a few blocks of
  // its pool on some damaged BGZF streams, which would hide every other finding.
  settings.threads = 1;
  return settings;
}

// A refusal names the input; the map is fixed, so its only fault is to name
// no sample of the input, and that message names the map.
inline void checkVcfRefusal(const convert::ConvertError& error, const convert::VcfSettings& settings) {
  const bool mapsFault = settings.populationMap != nullptr && error.error().message.rfind("popmap.txt:", 0) == 0;
  checkDataError(error, mapsFault ? std::string_view("popmap.txt") : kVcfSource);
}

}  // namespace ostrel::fuzz
