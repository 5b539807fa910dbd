#include "convert/convert_run.h"

#include <exception>
#include <new>

#include "convert/atomic_output.h"
#include "convert/convert_error.h"
#include "convert/format_detection.h"
#include "convert/genepop_reader.h"
#include "convert/options.h"
#include "convert/ostrel_writer.h"
#include "convert/output_naming.h"
#include "convert/structure_reader.h"
#include "convert/text_source.h"
#include "convert/version.h"

namespace ostrel::convert {

namespace {

constexpr std::string_view kProgram = "ostrel-convert: ";

std::string formatName(SourceFormat format) { return format == SourceFormat::genepop ? "GENEPOP" : "STRUCTURE"; }

// Options of the other format are refused rather than ignored: a user who passes --one-row to
// a file that turns out to be GENEPOP has misjudged the file, and should hear so.
void checkOptionsFit(const Options& options, SourceFormat format, const std::string& sourceName) {
  const bool detected = options.from == SourceFormat::detect;
  const std::string how = detected ? " (detected)" : "";
  if (format == SourceFormat::genepop && !options.structureOption.empty()) {
    throw usageError("option " + inQuotes(options.structureOption) + " is for STRUCTURE input, but " +
                     inQuotes(sourceName) + " is read as GENEPOP" + how);
  }
  if (format == SourceFormat::structure && !options.genepopOption.empty()) {
    throw usageError("option " + inQuotes(options.genepopOption) + " is for GENEPOP input, but " +
                     inQuotes(sourceName) + " is read as STRUCTURE" + how);
  }
}

std::string plural(std::size_t count, std::string_view one, std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

void writeSummary(std::ostream& err, const std::string& sourceName, const std::string& format,
                  const std::string& destination, const ConversionCounts& counts, const NamingCounts& naming,
                  const std::vector<std::string>& warnings) {
  err << kProgram << "read " << inQuotes(sourceName) << " as " << format << ": "
      << plural(counts.individualsRead, "individual", "individuals") << ", "
      << plural(counts.markers, "marker", "markers") << '\n';
  err << kProgram << "wrote " << plural(counts.genotypesWritten, "genotype", "genotypes") << " of "
      << plural(counts.individualsWritten, "individual", "individuals") << " in "
      << plural(counts.populationsWritten, "population", "populations") << " to " << destination << '\n';
  err << kProgram << plural(naming.individualsRenamed, "individual", "individuals")
      << " renamed for a name already taken (name_2, name_3, ...); "
      << plural(counts.genotypesMissing, "genotype", "genotypes") << " missing and " << counts.genotypesHalfMissing
      << " half-missing, not written\n";
  if (naming.namesMadeBlankFree > 0) {
    err << kProgram << plural(naming.namesMadeBlankFree, "name", "names")
        << " had blanks, tabs or a leading '%' replaced by '_'\n";
  }
  if (naming.individualsUnnamed > 0) {
    err << kProgram << plural(naming.individualsUnnamed, "individual", "individuals")
        << " without a name named ind<position>\n";
  }
  if (naming.markersRenamed > 0) {
    err << kProgram << plural(naming.markersRenamed, "marker", "markers") << " renamed by --rename-markers\n";
  }
  for (const std::string& warning : warnings) err << kProgram << "warning: " << warning << '\n';
  const std::size_t untyped = counts.individualsRead - counts.individualsWritten;
  if (untyped > 0) {
    err << kProgram << "warning: " << plural(untyped, "individual has", "individuals have")
        << " no typed genotype and so no line (the first is " << inQuotes(counts.firstUntypedIndividual)
        << "); ostrel will not know of them\n";
  }
}

int convert(const Options& options, std::istream& in, std::ostream& out, std::ostream& err) {
  const TextSource source = readInputFile(options.input, in);
  const SourceFormat format = options.from == SourceFormat::detect ? detectFormat(source) : options.from;
  checkOptionsFit(options, format, source.name);

  GenotypeTable table = format == SourceFormat::genepop ? readGenepop(source, options.populationNaming)
                                                        : readStructure(source, options.structure);
  if (table.individuals.empty()) {
    throw dataError(source.name, table.lastLine, "no individuals found; expected at least one individual line");
  }
  const NamingCounts naming = applyOstrelNaming(table, source.name, options.renameMarkers);
  const OstrelData data = renderOstrelData(table, source.name);

  const bool toStandardOutput = options.output.empty() || options.output == "-";
  if (toStandardOutput) {
    out << data.text;
    out.flush();
    if (!out) throw usageError("cannot write the converted data to standard output");
  } else {
    writeFileAtomically(options.output, data.text);
  }
  writeSummary(err, source.name, formatName(format), toStandardOutput ? "standard output" : inQuotes(options.output),
               data.counts, naming, table.warnings);
  return static_cast<int>(ExitStatus::success);
}

}  // namespace

int runConvert(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err) {
  try {
    const Options options = parseOptions(args);
    if (options.help) {
      out << helpText();
      return static_cast<int>(ExitStatus::success);
    }
    if (options.version) {
      out << "ostrel-convert " << converterVersion() << '\n';
      return static_cast<int>(ExitStatus::success);
    }
    return convert(options, in, out, err);
  } catch (const ConvertError& error) {
    err << kProgram << error.what() << '\n';
    return static_cast<int>(error.status());
  } catch (const std::bad_alloc&) {
    err << kProgram << "out of memory\n";
    return static_cast<int>(ExitStatus::badData);
  } catch (const std::exception& error) {
    err << kProgram << "internal error: " << error.what() << '\n';
    return static_cast<int>(ExitStatus::badData);
  }
}

}  // namespace ostrel::convert
