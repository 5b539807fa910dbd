// Fuzz target: any bytes as a PLINK 1 binary set: the .fam's text, a NUL, the
// .bim's text, a NUL, then the .bed's bytes. ostrel's store of the set must
// hold exactly what loading the converter's lines of it gives; a refusal must
// be a data error naming one of the three files (or the map), the same from
// both front ends.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include "convert/plink_reader.h"
#include "convert/population_map.h"
#include "direct_fuzz_support.h"

namespace {

using namespace ostrel;

constexpr std::size_t kMaxInputBytes = 65536;

// A private folder below /tmp for the three files, made once and removed when
// the fuzzer exits (libFuzzer's fork mode starts a process per job).
class ScratchSet {
 public:
  ScratchSet() {
    char folder[] = "/tmp/plink_fuzzer.XXXXXX";
    if (mkdtemp(folder) == nullptr) fuzz::fail("cannot make the scratch folder");
    folder_ = folder;
  }
  ~ScratchSet() {
    for (const char* suffix : {".bed", ".bim", ".fam"}) unlink((prefix() + suffix).c_str());
    rmdir(folder_.c_str());
  }
  ScratchSet(const ScratchSet&) = delete;
  ScratchSet& operator=(const ScratchSet&) = delete;

  std::string prefix() const { return folder_ + "/set"; }

 private:
  std::string folder_;
};

const std::string& setPrefix() {
  static const ScratchSet set;
  static const std::string prefix = set.prefix();
  return prefix;
}

void writeBytes(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) fuzz::fail("cannot write a scratch file");
}

bool namesAFileOfTheSet(const std::string& message, const std::string& prefix) {
  for (const char* suffix : {".bed:", ".bim:", ".fam:"}) {
    if (message.rfind(prefix + suffix, 0) == 0) return true;
  }
  return message.rfind("popmap.txt:", 0) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMaxInputBytes) return -1;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::size_t famEnd = bytes.find('\0');
  if (famEnd == std::string_view::npos) return 0;
  const std::size_t bimEnd = bytes.find('\0', famEnd + 1);
  if (bimEnd == std::string_view::npos) return 0;
  const std::string& prefix = setPrefix();
  writeBytes(prefix + ".fam", bytes.substr(0, famEnd));
  writeBytes(prefix + ".bim", bytes.substr(famEnd + 1, bimEnd - famEnd - 1));
  writeBytes(prefix + ".bed", bytes.substr(bimEnd + 1));

  static const convert::PopulationMap map = convert::parsePopulationMap("popmap.txt", "n1 lake\ns1 lake\nn2 sea\n");
  convert::PlinkSettings settings;
  settings.famPopulations = size % 2 == 1;
  settings.renameMarkers = size % 3 == 1;
  if (size % 5 == 2) settings.populationMap = &map;

  fuzz::checkFrontEndsAgree([&](GenotypeBuilder& builder) { convert::readPlink(prefix + ".bed", settings, builder); },
                            [&](StagedFile& output) { convert::convertPlink(prefix + ".bed", settings, output); },
                            [&](const convert::ConvertError& error) {
                              const std::string& message = error.error().message;
                              fuzz::check(error.status() == kExitFailure, "a refusal of the set is not a data error");
                              fuzz::check(namesAFileOfTheSet(message, prefix),
                                          "a refusal of the set names none of its files");
                              fuzz::check(message.find_first_of("\n\r") == std::string::npos, "a refusal spans lines");
                            });
  return 0;
}
