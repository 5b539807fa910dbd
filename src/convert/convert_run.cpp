/*
 * Runs a conversion from parsed arguments to exit status, and words the messages on the error
 * stream. Control goes from runConvert through convertOrError to convert, which picks one of three
 * routes: a PLINK set, a VCF or BCF stream, or text read as GENEPOP or STRUCTURE. The steps below
 * throw on a fault; convertOrError turns the exception into an Error, and runConvert prints it and
 * returns its status. On each route the data are delivered before the summary is written, so a
 * summary that says "wrote" describes output already in place. The PLINK and VCF routes share
 * VcfCounts and writeVcfSummary; the text route has writeSummary.
 */
#include "convert/convert_run.h"

#include <htslib/hts_log.h>

#include <exception>
#include <new>
#include <optional>
#include <sstream>

#include "convert/convert_error.h"
#include "convert/converted_output.h"
#include "convert/format_detection.h"
#include "convert/genepop_reader.h"
#include "convert/input_file.h"
#include "convert/options.h"
#include "convert/ostrel_writer.h"
#include "convert/output_naming.h"
#include "convert/plink_reader.h"
#include "convert/population_map.h"
#include "convert/structure_reader.h"
#include "convert/text_source.h"
#include "convert/vcf_conversion.h"
#include "convert/version.h"
#include "util/file_identity.h"

namespace ostrel::convert {

namespace {

constexpr std::string_view kProgram = "ostrel-convert: ";

// Names a format the user chose or detectFormat settled. ostrel::formatName, called on
// input.format, is a different function that describes what was found in the stream. The default
// branch also takes SourceFormat::detect, so pass a settled format, or the message says VCF.
std::string formatName(SourceFormat format) {
  switch (format) {
    case SourceFormat::genepop:
      return "GENEPOP";
    case SourceFormat::structure:
      return "STRUCTURE";
    case SourceFormat::plink:
      return "PLINK";
    default:
      return "VCF";
  }
}

// Options of another format are refused rather than ignored: a user who passes --one-row to
// a file that turns out to be GENEPOP has misjudged the file, and should hear so.
void checkOptionsFit(const Options& options, SourceFormat format, const std::string& sourceName) {
  // The suffix tells the user that the format was not their choice. With --from left out, a
  // STRUCTURE option on a GENEPOP file ends in "is for STRUCTURE input, but 'a.txt' is read as
  // GENEPOP (detected)".
  const std::string how = options.from == SourceFormat::detect ? " (detected)" : "";
  const auto refuse = [&](const std::string& option, SourceFormat optionFormat) {
    // An empty string means that no option of that format was given.
    if (option.empty() || format == optionFormat) return;
    throw usageError("option " + inQuotes(option) + " is for " + formatName(optionFormat) + " input, but " +
                     inQuotes(sourceName) + " is read as " + formatName(format) + how);
  };
  // The first misfit throws, so when options of several foreign formats are given, the message
  // names the STRUCTURE one before the GENEPOP one, and that before the VCF one.
  refuse(options.structureOption, SourceFormat::structure);
  refuse(options.genepopOption, SourceFormat::genepop);
  refuse(options.vcfOption, SourceFormat::vcf);
}

// The format to read INPUT as: the one --from names, else VCF for what htslib recognises as
// VCF or BCF, else GENEPOP or STRUCTURE as the text shows (decided later, from the lines).
// Content that fits none of them is refused here, with what htslib sees in it.
SourceFormat chooseFormat(const Options& options, const InputFile& input) {
  const StreamContent content = input.format.content;
  const bool variants = content == StreamContent::vcf || content == StreamContent::bcf;
  // A format named with --from is still checked against the content, and a mismatch is a data
  // error (kExitFailure). Without --from, unrecognised content is a usage error instead, because
  // there the user can help by naming the format.
  if (options.from == SourceFormat::vcf && !variants) {
    throw dataError(input.name, 0,
                    "not VCF or BCF (htslib sees " + input.format.description +
                        "); expected a VCF file, plain or bgzip-compressed, or a BCF file");
  }
  // Both text formats need content that htslib classes as plain text. The hint about --from vcf is
  // added only when the content is VCF or BCF, where that choice would work.
  if ((options.from == SourceFormat::genepop || options.from == SourceFormat::structure) &&
      content != StreamContent::text) {
    throw dataError(input.name, 0,
                    "this is " + ostrel::formatName(input.format) + ", not a " + formatName(options.from) +
                        " text file" + (variants ? "; give --from vcf, or leave --from out" : ""));
  }
  // An explicit choice is final from here on, even if the text looks more like the other text
  // format; detectFormat is then not called.
  if (options.from != SourceFormat::detect) return options.from;
  if (variants) return SourceFormat::vcf;
  if (content == StreamContent::other) {
    throw usageError("cannot tell the format of " + inQuotes(input.name) + ": htslib sees " + input.format.description +
                     "; expected GENEPOP, STRUCTURE, VCF or BCF");
  }
  // Returning detect means "text, not yet decided". The caller must settle it with detectFormat
  // once the lines are read, before it picks a reader.
  return SourceFormat::detect;
}

// Zero takes the plural: 0 gives "0 markers", 1 gives "1 marker". The words may carry a verb too,
// as in "individual has" and "individuals have".
std::string plural(std::size_t count, std::string_view one, std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

// The line of names renamed and genotypes not written, with only the counts that are not 0
// ("1 marker renamed ...; 2 genotypes missing, not written"); no line when all are 0.
void writeRenamedAndMissing(std::ostream& err, std::string_view program, std::size_t renamed, std::string_view one,
                            std::string_view many, std::size_t missing, std::size_t halfMissing) {
  // Builds the line in memory first, so that the program prefix is not printed when there is
  // nothing to say.
  std::string line;
  if (renamed > 0) line = plural(renamed, one, many) + " renamed for a name already taken (name_2, name_3, ...)";
  if (missing > 0 || halfMissing > 0) {
    if (!line.empty()) line += "; ";
    // The noun goes with whichever count comes first. With 2 missing and 1 half-missing the text
    // is "2 genotypes missing and 1 half-missing, not written"; with 0 and 3 it is "3 genotypes
    // half-missing, not written".
    if (missing > 0) line += plural(missing, "genotype", "genotypes") + " missing";
    if (missing > 0 && halfMissing > 0) line += " and " + std::to_string(halfMissing) + " half-missing";
    if (missing == 0) line += plural(halfMissing, "genotype", "genotypes") + " half-missing";
    line += ", not written";
  }
  if (!line.empty()) err << program << line << '\n';
}

// The first line of both summaries: what was read, and as which format.
void writeReadLine(std::ostream& err, std::string_view program, const std::string& sourceName, std::string_view format,
                   const std::string& contents) {
  err << program << "read " << inQuotes(sourceName) << " as " << format << ": " << contents << '\n';
}

// What both summaries say was written; `markers` is empty or " at N markers".
void writeWroteLine(std::ostream& err, std::string_view program, std::size_t genotypes, std::size_t individuals,
                    std::size_t populations, const std::string& markers, const std::string& destination) {
  err << program << "wrote " << plural(genotypes, "genotype", "genotypes") << " of "
      << plural(individuals, "individual", "individuals") << " in " << plural(populations, "population", "populations")
      << markers << " to " << destination << '\n';
}

// Summary of the GENEPOP and STRUCTURE route. The read and wrote lines are printed on each call;
// the other lines appear only when their count is above 0 or the reader left warnings.
void writeSummary(std::ostream& err, const std::string& sourceName, const std::string& format,
                  const std::string& destination, const ConversionCounts& counts, const NamingCounts& naming,
                  const std::vector<std::string>& warnings) {
  writeReadLine(
      err, kProgram, sourceName, format,
      plural(counts.individualsRead, "individual", "individuals") + ", " + plural(counts.markers, "marker", "markers"));
  // The markers argument is empty because the line above already gives the number of markers read.
  writeWroteLine(err, kProgram, counts.genotypesWritten, counts.individualsWritten, counts.populationsWritten, "",
                 destination);
  writeRenamedAndMissing(err, kProgram, naming.individualsRenamed, "individual", "individuals", counts.genotypesMissing,
                         counts.genotypesHalfMissing);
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
  // Both counts are unsigned, so individualsWritten must not exceed individualsRead; otherwise the
  // difference wraps to a huge number and a false warning is printed.
  const std::size_t untyped = counts.individualsRead - counts.individualsWritten;
  if (untyped > 0) {
    err << kProgram << "warning: " << plural(untyped, "individual has", "individuals have")
        << " no typed genotype and so no line (the first is " << inQuotes(counts.firstUntypedIndividual)
        << "); ostrel will not know of them\n";
  }
}

// `path` as one word of a shell command: as it is when it holds only safe characters, else in
// single quotes.
std::string shellWord(const std::string& path) {
  // An empty path is not plain: unquoted it would vanish from the command, while in quotes it
  // stays an argument as ''.
  const bool plain = !path.empty() && path.find_first_not_of(
                                          "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                          "0123456789_-./+:,=@%") == std::string::npos;
  if (plain) return path;
  std::string word = "'";
  // Nothing can be escaped inside single quotes, so a quote in the path closes the string, adds an
  // escaped quote and opens the string again: it's.vcf becomes 'it'\''s.vcf'.
  for (const char c : path) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return word + "'";
}

// Share of linked pairs above which the note advises pruning: far more than unlinked markers
// give by chance in samples of a few dozen.
constexpr double kLinkedShareToPrune = 0.05;

// The linkage note: how many neighbouring pairs are linked and, where many are, how to prune them
// with the field's tools before converting. A note, not an error: the conversion stands.
void writeLinkageNote(std::ostream& err, std::string_view program, const std::string& sourceName,
                      const LinkageSettings& settings, const LinkageSummary& linkage) {
  // With no SNP measured there is nothing to report, and the note is left out altogether. SNPs
  // without a pair are a different case, which gets its own line below.
  if (linkage.snps == 0) return;
  const std::string window = std::to_string(settings.maxDistance / 1000) + " kb";
  // A stream in its default format prints 0.05 as "0.05"; std::to_string would give "0.050000".
  std::ostringstream frequency;
  frequency << settings.minMinorFrequency;
  const std::string how = "each SNP of minor allele frequency " + frequency.str() + " or more against up to " +
                          std::to_string(settings.neighbours) + " such before it within " + window +
                          " on its chromosome; r^2 of genotype dosages within populations, over " +
                          std::to_string(settings.minSamples) + " samples or more";
  // Returning here keeps a share or a mean taken over zero pairs out of the text below.
  if (linkage.pairs == 0) {
    err << program << "linkage: no pair of neighbouring SNPs to measure (" << how << ")\n";
    return;
  }
  std::ostringstream share;
  // Fixed notation with one decimal serves the percentage: a linked share of 0.1234 prints as
  // "12.3 %". The precision is raised to three decimals before the mean r^2, where one would hide
  // small values.
  share.setf(std::ios::fixed);
  share.precision(1);
  share << 100 * linkage.linkedShare() << " % of " << plural(linkage.pairs, "pair", "pairs")
        << " of neighbouring SNPs have r^2 above " << settings.threshold;
  share.precision(3);
  share << " (mean r^2 " << linkage.meanR2 << "; " << how << ")";
  err << program << "linkage: " << share.str() << '\n';
  // The comparison is inclusive, so a share of exactly 0.05 still gives the measurement without
  // the advice.
  if (linkage.linkedShare() <= kLinkedShareToPrune) return;
  // Data from standard input have no path that could go into a command, so a made-up file name
  // stands in for the user to replace. A real path goes through shellWord, so that the printed
  // commands can be pasted even if it holds blanks or quotes.
  const std::string in = sourceName == "standard input" ? std::string("INPUT.vcf.gz") : shellWord(sourceName);
  // Written without a blank, unlike the window in the sentence above, because it is a single
  // argument to both bcftools and plink2.
  const std::string kb = std::to_string(settings.maxDistance / 1000) + "kb";
  std::ostringstream r2;
  r2 << settings.threshold;
  err << program << "note: ostrel's tests assume unlinked markers, and linked ones make its p-values too small; "
      << "prune them before converting, with bcftools:\n"
      << program << "  bcftools +prune -m " << r2.str() << " -w " << kb << " " << in << " -Oz -o pruned.vcf.gz\n"
      << program << "or with plink2:\n"
      << program << "  plink2 --vcf " << in << " --allow-extra-chr --set-all-var-ids '@:#' --indep-pairwise " << kb
      << " 1 " << r2.str() << " --out pruned\n"
      << program << "  plink2 --vcf " << in
      << " --allow-extra-chr --set-all-var-ids '@:#' --extract pruned.prune.in --export vcf bgz --out pruned\n";
}

}  // namespace

// Serves the VCF and the PLINK route, and takes the program prefix as an argument where
// writeSummary uses kProgram. The format string also steers the wording: "PLINK" makes the
// messages speak of the .fam instead of the VCF.
void writeVcfSummary(std::ostream& err, std::string_view program, const std::string& sourceName,
                     const std::string& format, const std::string& popmap, bool passOnly,
                     const std::string& destination, const VcfCounts& counts, const LinkageSettings& linkage) {
  const std::string source = format == "PLINK" ? "the .fam" : "the VCF";
  writeReadLine(err, program, sourceName, format,
                plural(counts.samples, "sample", "samples") + ", " + plural(counts.records, "record", "records"));
  // The three cases are no map, the .fam's family IDs, and a map file. The keyword kFamPopulations
  // counts only for PLINK, in step with convertPlinkInput; on the VCF route the same text is read
  // as a path, and so reported as one.
  if (popmap.empty()) {
    err << program << "no population map (--popmap): every sample in population pop1\n";
  } else if (format == "PLINK" && popmap == kFamPopulations) {
    err << program << "populations from the .fam's family IDs: " << plural(counts.samplesConverted, "sample", "samples")
        << " in " << plural(counts.populationsInMap, "population", "populations") << '\n';
  } else {
    err << program << "population map " << inQuotes(popmap) << ": "
        << plural(counts.samplesConverted, "sample", "samples") << " in "
        << plural(counts.populationsInMap, "population", "populations");
    if (counts.samplesNotInMap > 0) {
      err << "; " << plural(counts.samplesNotInMap, "sample", "samples") << " of " << source
          << " not in the map, left out "
          << "(the first is " << inQuotes(counts.firstSampleNotInMap) << ")";
    }
    err << '\n';
  }
  if (passOnly) {
    err << program << plural(counts.recordsFiltered, "record", "records")
        << " left out by --pass-only (FILTER neither PASS nor '.')\n";
  }
  writeWroteLine(err, program, counts.genotypesWritten, counts.individualsWritten, counts.populationsWritten,
                 " at " + plural(counts.markersWritten, "marker", "markers"), destination);
  writeRenamedAndMissing(err, program, counts.markersRenamed, "marker", "markers", counts.genotypesMissing,
                         counts.genotypesHalfMissing);
  // The total covers both kinds of record. With 3 calls in one haploid record and 2 in two mixed
  // ones, the line starts "5 haploid calls left out: 3 in 1 haploid record" and goes on, after a
  // comma, with "2 in 2 records of haploid and diploid calls".
  const std::size_t haploid = counts.haploidRecords.calls + counts.mixedRecords.calls;
  if (haploid > 0) {
    err << program << plural(haploid, "haploid call", "haploid calls") << " left out:";
    // Becomes a comma only once the first part is printed, so a line with mixed records alone does
    // not start with one.
    const char* separator = " ";
    if (counts.haploidRecords.calls > 0) {
      err << separator << counts.haploidRecords.calls << " in "
          << plural(counts.haploidRecords.records, "haploid record", "haploid records") << " (the first is "
          << counts.haploidRecords.firstRecord << ")";
      separator = ", ";
    }
    if (counts.mixedRecords.calls > 0) {
      err << separator << counts.mixedRecords.calls << " in "
          << plural(counts.mixedRecords.records, "record", "records") << " of haploid and diploid calls (the first is "
          << counts.mixedRecords.firstRecord << ")";
    }
    err << '\n';
  }
  if (counts.individualsRenamed > 0) {
    err << program << plural(counts.individualsRenamed, "individual", "individuals")
        << " renamed for a name already taken (name_2, name_3, ...)\n";
  }
  if (counts.namesMadeBlankFree > 0) {
    err << program << plural(counts.namesMadeBlankFree, "name", "names")
        << " had blanks, tabs or a leading '%' replaced by '_'\n";
  }
  if (counts.markersMapped > 0) {
    err << program << plural(counts.markersMapped, "marker", "markers") << " renamed by --rename-markers\n";
  }
  if (counts.mapNamesNotInVcf > 0) {
    err << program << "warning: " << plural(counts.mapNamesNotInVcf, "name", "names") << " of the population map "
        << (counts.mapNamesNotInVcf == 1 ? "is not a sample" : "are not samples") << " of " << source << ": ";
    for (std::size_t k = 0; k < counts.firstMapNamesNotInVcf.size(); ++k) {
      err << (k > 0 ? ", " : "") << inQuotes(counts.firstMapNamesNotInVcf[k]);
    }
    // firstMapNamesNotInVcf may hold fewer names than were counted. If 7 names are unknown and 5
    // are kept, the list ends in "and 2 more"; the test also keeps the unsigned subtraction from
    // wrapping.
    if (counts.mapNamesNotInVcf > counts.firstMapNamesNotInVcf.size()) {
      err << " and " << counts.mapNamesNotInVcf - counts.firstMapNamesNotInVcf.size() << " more";
    }
    err << '\n';
  }
  // Unsigned as well: markersWritten must not exceed markers, or the difference wraps.
  const std::size_t untypedMarkers = counts.markers - counts.markersWritten;
  if (untypedMarkers > 0) {
    err << program << "warning: " << plural(untypedMarkers, "record has", "records have")
        << " no typed diploid genotype and so no line (the first is " << counts.firstUntypedMarker
        << "); ostrel will not know of " << (untypedMarkers == 1 ? "it" : "them") << '\n';
  }
  if (counts.individualsUntyped > 0) {
    err << program << "warning: " << plural(counts.individualsUntyped, "individual has", "individuals have")
        << " no typed genotype and so no line (the first is " << inQuotes(counts.firstUntypedIndividual)
        << "); ostrel will not know of them\n";
  }
  writeLinkageNote(err, program, sourceName, linkage, counts.linkage);
}

namespace {

// The map is read before the output is staged, so an exception from reading it leaves no staged
// file behind. Data then go from input to the staged output inside convertVcf and reach their
// destination in deliverConverted.
void convertVcfInput(const Options& options, InputFile& input, std::ostream& out, std::ostream& err) {
  std::optional<PopulationMap> map;
  if (!options.popmap.empty()) map = readPopulationMap(options.popmap);
  const bool toStandardOutput = options.output.empty() || options.output == "-";
  StagedFile output = openConvertedOutput(options.output);
  // The settings hold a bare pointer into `map`, with null for "no map", so `map` must stay alive
  // and unchanged until convertVcf returns.
  const VcfSettings settings{map ? &*map : nullptr, options.passOnly, options.renameMarkers, LinkageSettings{}};
  const VcfCounts counts = convertVcf(input, settings, output);
  deliverConverted(output, out);
  writeVcfSummary(err, kProgram, input.name, ostrel::formatName(input.format), options.popmap, options.passOnly,
                  toStandardOutput ? "standard output" : inQuotes(options.output), counts, settings.linkage);
}

void convertPlinkInput(const Options& options, std::ostream& out, std::ostream& err) {
  // Needed for --from plink, where convert comes here without looking at the path. On the
  // detection route the same test has already passed.
  if (!isPlinkBed(options.input)) {
    throw usageError("cannot read " + inQuotes(options.input) +
                     " as PLINK: name the set PREFIX.bed/.bim/.fam by its .bed");
  }
  // convert clears vcfOption before its option check so that --popmap gets through, which leaves
  // this as the place where --pass-only is refused for PLINK.
  if (options.passOnly) throw usageError("option '--pass-only' is for VCF input; a PLINK .bed has no FILTER");
  std::optional<PopulationMap> map;
  const bool famPopulations = options.popmap == kFamPopulations;
  // The keyword for family IDs is not a path and must not be opened as one; it travels as the
  // famPopulations flag, and the map pointer stays null.
  if (!options.popmap.empty() && !famPopulations) map = readPopulationMap(options.popmap);
  const bool toStandardOutput = options.output.empty() || options.output == "-";
  StagedFile output = openConvertedOutput(options.output);
  const PlinkSettings settings{map ? &*map : nullptr, famPopulations, options.renameMarkers};
  const VcfCounts counts = convertPlink(options.input, settings, output);
  deliverConverted(output, out);
  writeVcfSummary(err, kProgram, options.input, "PLINK", options.popmap, false,
                  toStandardOutput ? "standard output" : inQuotes(options.output), counts, LinkageSettings{});
}

// The output may be neither the input nor the population map: the run would replace what it reads.
void refuseOutputClash(const Options& options) {
  // Standard output has no path to compare, so there can be no clash. An input of "-" is left out
  // below for the same reason.
  if (options.output.empty() || options.output == "-") return;
  std::vector<FileRole> inputs;
  if (options.input != "-") inputs.push_back(fileRole("INPUT", "the input file", options.input));
  if (!options.popmap.empty()) {
    inputs.push_back(fileRole("--popmap", "the population map of --popmap", options.popmap));
  }
  const std::vector<FileRole> outputs = {fileRole("--output " + inQuotes(options.output), "", options.output)};
  if (const std::optional<std::string> clash = findFileClash(inputs, outputs)) throw usageError(*clash);
}

// The clash check comes first, before any input is opened or output staged. PLINK is tested next,
// by path, because it is a set of files and not one stream for openInput. VCF and BCF then branch
// off before readTextSource, which is for the two text formats.
void convert(const Options& options, int standardInput, std::ostream& out, std::ostream& err) {
  refuseOutputClash(options);
  if (options.from == SourceFormat::plink || (options.from == SourceFormat::detect && isPlinkBed(options.input))) {
    // Works on a copy, so that convertPlinkInput still gets the options as the user gave them.
    Options plink = options;
    plink.vcfOption.clear();  // --popmap serves both; convertPlinkInput refuses --pass-only
    checkOptionsFit(plink, SourceFormat::plink, options.input);
    convertPlinkInput(options, out, err);
    return;
  }
  InputFile input = openInput(options.input, standardInput);
  SourceFormat format = chooseFormat(options, input);
  if (format == SourceFormat::vcf) {
    checkOptionsFit(options, format, input.name);
    convertVcfInput(options, input, out, err);
    return;
  }
  const TextSource source = readTextSource(input);
  if (format == SourceFormat::detect) format = detectFormat(source);
  // Must follow detection: until then `format` may still be detect, which matches none of the
  // options' formats, so a fitting option would be refused too.
  checkOptionsFit(options, format, source.name);

  // Here `format` is genepop or structure: the other formats have returned, and detectFormat
  // returns one of these two or throws.
  GenotypeTable table = format == SourceFormat::genepop ? readGenepop(source, options.populationNaming)
                                                        : readStructure(source, options.structure);
  // Stops before anything is staged or printed, so an input without individuals does not replace
  // an existing output file with an empty result.
  if (table.individuals.empty()) {
    throw dataError(source.name, table.lastLine, "no individuals found; expected at least one individual line");
  }
  // Naming has to come before rendering, since the rendered text is made from the table as it
  // stands after the renaming.
  const NamingCounts naming = applyOstrelNaming(table, source.name, options.renameMarkers);
  const OstrelData data = renderOstrelData(table, source.name);

  const bool toStandardOutput = options.output.empty() || options.output == "-";
  // The text is already complete in memory, so it can go straight to the stream without a staged
  // file: a fault in the input has been thrown by now.
  if (toStandardOutput) {
    out << data.text;
    // Flushing before the test matters: a buffered stream may accept the text and report a full
    // disk or closed pipe only when it is flushed.
    out.flush();
    if (!out) throw usageError("cannot write the converted data to standard output");
  } else {
    StagedFile output = openConvertedOutput(options.output);
    writeConverted(output, data.text);
    deliverConverted(output, out);
  }
  writeSummary(err, source.name, formatName(format), toStandardOutput ? "standard output" : inQuotes(options.output),
               data.counts, naming, table.warnings);
}

// The whole conversion; the one place its thrown errors become the Error they carry.
std::optional<Error> convertOrError(const std::vector<std::string>& args, int standardInput, std::ostream& out,
                                    std::ostream& err) {
  try {
    const Options options = parseOptions(args);
    // Help is tested before version, so with both set only the help is printed; neither opens an
    // input.
    if (options.help) {
      out << helpText();
    } else if (options.version) {
      out << "ostrel-convert " << converterVersion() << '\n';
    } else {
      convert(options, standardInput, out, err);
    }
    return std::nullopt;
  } catch (const ConvertError& error) {
    return error.error();
  } catch (const std::bad_alloc&) {
    return Error{kExitFailure, "out of memory"};
  } catch (const std::exception& error) {
    return Error{kExitFailure, std::string("internal error: ") + error.what()};
  }
}

}  // namespace

int runConvert(const std::vector<std::string>& args, int standardInput, std::ostream& out, std::ostream& err) {
  // htslib's own messages would come without the program's name and repeat what the
  // converter says about the same fault, file and record named.
  hts_set_log_level(HTS_LOG_OFF);
  const std::optional<Error> failed = convertOrError(args, standardInput, out, err);
  if (!failed) return kExitSuccess;
  err << kProgram << failed->message << '\n';
  return failed->status;
}

}  // namespace ostrel::convert
