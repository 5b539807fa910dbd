#include "convert/options.h"

#include <CLI/CLI.hpp>
#include <charconv>
#include <map>
#include <string_view>

#include "convert/convert_error.h"
#include "util/text_fields.h"

namespace ostrel::convert {

namespace {

// A file with more columns before its loci than this is not a STRUCTURE file anyone writes;
// the bound keeps a typo like --extracols 1e9 from turning into an absurd row width.
constexpr std::size_t kMaxExtraColumns = 10000;

constexpr std::string_view kTryHelp = "; see 'ostrel-convert --help'";

[[noreturn]] void failUsage(const std::string& what) { throw usageError(what + std::string(kTryHelp)); }

// The STRUCTURE options that switch one column of the layout on or off.
struct StructureFlag {
  std::string_view name;
  bool StructureLayout::*field;
  bool value;
};

constexpr StructureFlag kStructureFlags[] = {
    {"--one-row", &StructureLayout::oneRow, true},          {"--no-label", &StructureLayout::label, false},
    {"--no-popdata", &StructureLayout::popData, false},     {"--popflag", &StructureLayout::popFlag, true},
    {"--locdata", &StructureLayout::locData, true},         {"--phenotype", &StructureLayout::phenotype, true},
    {"--markernames", &StructureLayout::markerNames, true},
};

std::size_t parseExtraColumns(const std::string& value) {
  std::size_t count = 0;
  const auto result = std::from_chars(value.data(), value.data() + value.size(), count);
  if (!isAllDigits(value) || result.ec != std::errc() || count > kMaxExtraColumns) {
    failUsage("--extracols needs a whole number from 0 to " + std::to_string(kMaxExtraColumns) + ", not " +
              inQuotes(value));
  }
  return count;
}

SourceFormat parseFrom(const std::string& value) {
  if (equalsIgnoringCase(value, "genepop")) return SourceFormat::genepop;
  if (equalsIgnoringCase(value, "structure")) return SourceFormat::structure;
  // BCF is VCF's binary encoding; either word reads all three encodings.
  if (equalsIgnoringCase(value, "vcf") || equalsIgnoringCase(value, "bcf")) return SourceFormat::vcf;
  if (equalsIgnoringCase(value, "plink")) return SourceFormat::plink;
  failUsage("--from needs 'genepop', 'structure', 'vcf' or 'plink', not " + inQuotes(value));
}

PopulationNaming parsePopulationNaming(const std::string& value) {
  if (value == "first") return PopulationNaming::firstIndividual;
  if (value == "last") return PopulationNaming::lastIndividual;
  failUsage("--pop-names needs 'first' or 'last', not " + inQuotes(value));
}

// The options as the library collects them: values stay text until parse has seen the whole
// line, so each can be checked with a message that says what is accepted.
struct CommandLine {
  CLI::App app{"ostrel-convert"};
  std::vector<std::string> inputs;
  std::string from;
  std::string popNames;
  std::string extraCols;
  std::string missing;
  bool version = false;
  bool structureFlags[std::size(kStructureFlags)] = {};
  std::vector<std::string> flagNames;                // every flag, for the message about a value given to one
  std::map<const CLI::Option*, std::string*> notes;  // an option only one format has -> where it is noted

  explicit CommandLine(Options& options) {
    app.allow_extras();  // unknown options are reported here, in this program's words
    app.set_help_flag("-h,--help");
    app.add_option("INPUT", inputs);
    app.add_option("-o,--output", options.output);
    app.add_option("--from", from);
    addFlag("--rename-markers", options.renameMarkers, nullptr);
    addFlag("-V,--version", version, nullptr);
    notes[app.add_option("--pop-names", popNames)] = &options.genepopOption;
    for (std::size_t k = 0; k < std::size(kStructureFlags); ++k) {
      addFlag(std::string(kStructureFlags[k].name), structureFlags[k], &options.structureOption);
    }
    notes[app.add_option("--extracols", extraCols)] = &options.structureOption;
    notes[app.add_option("--missing", missing)] = &options.structureOption;
    notes[app.add_option("--popmap", options.popmap)] = &options.vcfOption;
    addFlag("--pass-only", options.passOnly, &options.vcfOption);
    // A later value replaces an earlier one, as users of such programs expect.
    for (CLI::Option* option : app.get_options()) option->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  }

  // Flags take no value; "--one-row=yes" is more likely a mistake than a wish.
  void addFlag(const std::string& names, bool& target, std::string* note) {
    CLI::Option* option = app.add_flag(names, target)->disable_flag_override();
    flagNames.push_back(names.substr(names.find("--")));  // the long name, which the messages use
    if (note != nullptr) notes[option] = note;
  }

  // The library's error for a flag given a value, or for an option whose value is missing
  // (only the last argument can lack one), in this program's words.
  [[noreturn]] void failMismatch(const CLI::ArgumentMismatch& error, const std::vector<std::string>& args) const {
    for (const std::string& name : flagNames) {
      if (std::string(error.what()) == CLI::ArgumentMismatch::FlagOverride(name.substr(2)).what()) {
        failUsage("option " + inQuotes(name) + " takes no value");
      }
    }
    if (!args.empty()) failUsage("option " + inQuotes(args.back()) + " needs a value");
    failUsage(error.what());
  }
};

}  // namespace

Options parseOptions(const std::vector<std::string>& args) {
  Options options;
  CommandLine line(options);
  try {
    std::vector<std::string> reversed(args.rbegin(), args.rend());  // the library's order
    line.app.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    options.help = true;
    return options;
  } catch (const CLI::ArgumentMismatch& error) {
    line.failMismatch(error, args);
  } catch (const CLI::ParseError& error) {
    failUsage(error.what());
  }
  if (line.version) {
    options.version = true;
    return options;
  }
  // The library lists the "--" that ends the options among the arguments it did not take.
  for (const std::string& unknown : line.app.remaining()) {
    if (unknown != "--") failUsage("unknown option " + inQuotes(unknown));
  }

  const auto given = [&](const char* name) { return line.app.count(name) > 0; };
  if (given("--from")) options.from = parseFrom(line.from);
  if (given("--pop-names")) options.populationNaming = parsePopulationNaming(line.popNames);
  for (std::size_t k = 0; k < std::size(kStructureFlags); ++k) {
    if (line.structureFlags[k]) options.structure.*(kStructureFlags[k].field) = kStructureFlags[k].value;
  }
  if (given("--extracols")) options.structure.extraCols = parseExtraColumns(line.extraCols);
  if (given("--missing")) {
    if (!isWholeNumber(line.missing))
      failUsage("--missing needs a whole number such as -9, not " + inQuotes(line.missing));
    options.structure.missing = line.missing;
  }
  for (const CLI::Option* option : line.app.parse_order()) {
    const auto note = line.notes.find(option);
    if (note != line.notes.end() && note->second->empty()) *note->second = option->get_name();
  }

  if (line.inputs.empty()) {
    failUsage("no INPUT given; expected the GENEPOP, STRUCTURE, VCF or BCF file to convert, or - for standard input");
  }
  if (line.inputs.size() > 1) {
    failUsage("more than one INPUT given (" + inQuotes(line.inputs[0]) + " and " + inQuotes(line.inputs[1]) +
              "); expected one file, and -o before the output's name");
  }
  options.input = line.inputs[0];
  return options;
}
std::string helpText() {
  return R"(Usage: ostrel-convert [options] INPUT [-o OUTPUT]

Converts a GENEPOP, STRUCTURE, VCF or BCF file of diploid genotypes into
ostrel's genotype data file: one line "individual population marker allele1
allele2" per typed genotype. INPUT - reads standard input; without -o the result
goes to standard output. On any error nothing is written to OUTPUT.

General options:
  -o, --output FILE     write to FILE (replaced only once the conversion succeeded)
  --from FORMAT         genepop, structure or vcf; without it the format is
                        detected (VCF and BCF by their first bytes, a GENEPOP
                        file by the 'Pop' line after its locus names)
  --rename-markers      map blanks, tabs and '*' in marker names to '_' and
                        number repeated names, instead of refusing them
  -h, --help            show this text
  -V, --version         show the version

VCF options (plain VCF, bgzip-compressed VCF or BCF):
  --popmap FILE         lines "sample population"; samples not named there are
                        left out (default: every sample in population pop1)
  --pass-only           keep only records whose FILTER is PASS or '.'

GENEPOP options:
  --pop-names=first|last  name each population after its first or last
                        individual (default: the text after 'Pop', else pop1, pop2, ...)

STRUCTURE options (as in its parameter file):
  --one-row             both alleles on one row (default: two rows per individual)
  --no-label            no individual-label column (individuals become ind1, ind2, ...)
  --no-popdata          no population column (everybody in pop1)
  --popflag             a popflag column follows popdata
  --locdata             a locdata column follows
  --phenotype           a phenotype column follows
  --extracols N         N further columns before the genotypes
  --markernames         the first row names the loci (default: L1, L2, ...)
  --missing V           the missing-allele value (default -9)

Names: blanks and tabs in names become '_'; repeated individual names become
name_2, name_3, ...; allele codes are kept as written ("091" stays "091").
In VCF, a marker is named by its ID (CHROM_POS when the ID is '.'), a repeated
name gets _2, _3, ..., and alleles are GT indices (0 = REF, 1 = first ALT, ...).
A genotype with a missing allele gives no line. A summary goes to standard error.

Exit status: 0 converted; 1 the input's content is not valid for its format;
2 a bad command line, an undetectable format, a file that cannot be read or
written, or an output that is the input or the population map.
)";
}

}  // namespace ostrel::convert
