/*
 * Sorts a path into text, VCF/BCF or PLINK and reads the latter two into a GenotypeData. The
 * reading picks its branch with the same path test that callers can use, then lets a converter
 * reader push its calls into one GenotypeBuilder, which hands over the data at the end. Faults
 * travel as exceptions up to the public entry point, where ConvertError and bad_alloc become Error
 * results. htslib's log level, which is process-wide, is turned off meanwhile and restored on
 * every way out.
 */
#include "import/genotype_file.h"

#include <htslib/hts_log.h>
#include <unistd.h>

#include <new>
#include <sstream>
#include <utility>

#include "convert/convert_error.h"
#include "convert/convert_run.h"
#include "convert/input_file.h"
#include "convert/plink_reader.h"
#include "convert/population_map.h"
#include "convert/vcf_conversion.h"
#include "import/genotype_builder.h"

namespace ostrel {

namespace {

constexpr std::string_view kProgram = "ostrel: ";

// htslib's own messages would repeat, without the program's name, what the reader says.
class HtsLogSilence {
 public:
  // Nests: reading sets the level to off, and the path test inside it saves "off" and puts "off"
  // back, so the outer object still restores the caller's level.
  HtsLogSilence() : previous_(hts_get_log_level()) { hts_set_log_level(HTS_LOG_OFF); }
  ~HtsLogSilence() { hts_set_log_level(previous_); }
  HtsLogSilence(const HtsLogSilence&) = delete;
  HtsLogSilence& operator=(const HtsLogSilence&) = delete;

 private:
  htsLogLevel previous_;
};

GenotypeData readInto(const GenotypeFileOptions& options, const RunSizeCheck& checkRunSize, std::string& summary) {
  GenotypeBuilder builder;
  builder.checkSizeWith(checkRunSize);
  std::ostringstream said;
  const bool famPopulations = options.popmap == convert::kFamPopulations;
  // Declared out here because the settings keep a bare pointer to the map, which must stay alive
  // until the reader returns.
  std::optional<convert::PopulationMap> map;
  if (genotypeFileKind(options.path) == GenotypeFileKind::kPlink) {
    if (!options.popmap.empty() && !famPopulations) map = convert::readPopulationMap(options.popmap);
    if (options.passOnly) {
      throw convert::usageError("option '--pass-only' is for VCF input; a PLINK .bed has no FILTER");
    }
    const convert::PlinkSettings settings{map ? &*map : nullptr, famPopulations, options.renameMarkers};
    const convert::VcfCounts counts = convert::readPlink(options.path, settings, builder);
    convert::writeVcfSummary(said, kProgram, options.path, "PLINK", options.popmap, false, "the analysis", counts,
                             convert::LinkageSettings{});
  } else {
    // A path of "-" counts as text in the path test, so it lands in this branch too.
    if (famPopulations) {
      throw convert::usageError("'--popmap fam' takes the populations from a PLINK .fam file; " +
                                convert::inQuotes(options.path) + " is VCF or BCF: give a population map");
    }
    if (!options.popmap.empty()) map = convert::readPopulationMap(options.popmap);
    convert::InputFile input = convert::openInput(options.path, STDIN_FILENO);
    convert::VcfSettings settings;
    settings.populationMap = map ? &*map : nullptr;
    settings.passOnly = options.passOnly;
    settings.renameMarkers = options.renameMarkers;
    settings.threads = options.threads;
    const convert::VcfCounts counts = convert::readVcf(input, settings, builder);
    convert::writeVcfSummary(said, kProgram, input.name, formatName(input.format), options.popmap, options.passOnly,
                             "the analysis", counts, settings.linkage);
  }
  // Set before finish(), which can still throw when the size check refuses the data; the summary
  // is then not printed.
  summary = said.str();
  return builder.finish();
}

}  // namespace

GenotypeFileKind genotypeFileKind(const std::string& path) {
  // Returns before anything is opened, so no bytes of standard input are used up by the test.
  if (path.empty() || path == "-") return GenotypeFileKind::kText;
  if (convert::isPlinkBed(path)) return GenotypeFileKind::kPlink;
  try {
    const HtsLogSilence silence;
    const convert::InputFile input = convert::openInput(path, STDIN_FILENO);
    const StreamContent content = input.format.content;
    if (content == StreamContent::vcf || content == StreamContent::bcf) return GenotypeFileKind::kVariants;
  } catch (const convert::ConvertError&) {
    // Not readable here: the text path says why.
  }
  return GenotypeFileKind::kText;
}

Result<GenotypeData> readGenotypeFile(const GenotypeFileOptions& options, std::FILE* messages,
                                      const RunSizeCheck& checkRunSize) {
  const HtsLogSilence silence;
  std::string summary;
  try {
    GenotypeData data = readInto(options, checkRunSize, summary);
    if (messages != nullptr) std::fputs(summary.c_str(), messages);
    return data;
  } catch (const convert::ConvertError& error) {
    return error.error();
  } catch (const std::bad_alloc&) {
    // Unwinding has already destroyed the builder and its columns, which leaves memory for
    // building this message.
    return Error{kExitFailure, "not enough memory for the data of '" + options.path + "'"};
  }
}

}  // namespace ostrel
