#include "convert/options.h"

#include <charconv>
#include <optional>
#include <string_view>

#include "convert/convert_error.h"
#include "convert/text_fields.h"

namespace ostrel::convert {

namespace {

// A file with more columns before its loci than this is not a STRUCTURE file anyone writes;
// the bound keeps a typo like --extracols 1e9 from turning into an absurd row width.
constexpr std::size_t kMaxExtraColumns = 10000;

constexpr std::string_view kTryHelp = "; see 'ostrel-convert --help'";

[[noreturn]] void failUsage(const std::string& what) { throw usageError(what + std::string(kTryHelp)); }

// Walks the argument list, handing out option values from "--name=value" or the next argument.
struct ArgumentCursor {
  const std::vector<std::string>& args;
  std::size_t next = 0;

  std::string takeValue(std::string_view option, const std::optional<std::string>& attached) {
    if (attached) return *attached;
    if (next >= args.size()) failUsage("option " + inQuotes(option) + " needs a value");
    return args[next++];
  }
};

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

const StructureFlag* findStructureFlag(std::string_view name) {
  for (const StructureFlag& flag : kStructureFlags) {
    if (flag.name == name) return &flag;
  }
  return nullptr;
}

std::size_t parseExtraColumns(const std::string& value) {
  std::size_t count = 0;
  const auto result = std::from_chars(value.data(), value.data() + value.size(), count);
  if (!isAllDigits(value) || result.ec != std::errc() || count > kMaxExtraColumns) {
    failUsage("--extracols needs a whole number from 0 to " + std::to_string(kMaxExtraColumns) + ", not " +
              inQuotes(value));
  }
  return count;
}

}  // namespace

Options parseOptions(const std::vector<std::string>& args) {
  Options options;
  ArgumentCursor cursor{args};
  std::vector<std::string> inputs;
  bool optionsEnded = false;

  while (cursor.next < args.size()) {
    const std::string& arg = args[cursor.next++];
    if (optionsEnded || arg == "-" || arg.empty() || arg[0] != '-') {
      inputs.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    if (arg == "-h" || arg == "--help") {
      options.help = true;
      return options;
    }
    if (arg == "--version") {
      options.version = true;
      return options;
    }
    if (arg.rfind("-o", 0) == 0 && arg.rfind("--", 0) != 0) {
      options.output = arg.size() > 2 ? arg.substr(2) : cursor.takeValue("-o", std::nullopt);
      continue;
    }
    if (arg.rfind("--", 0) != 0) failUsage("unknown option " + inQuotes(arg));

    const std::size_t equals = arg.find('=');
    const std::string name = arg.substr(0, equals);
    const std::optional<std::string> attached =
        equals == std::string::npos ? std::nullopt : std::optional<std::string>(arg.substr(equals + 1));
    // Flags take no value; "--one-row=yes" is more likely a mistake than a wish.
    const auto refuseValue = [&] {
      if (attached) failUsage("option " + inQuotes(name) + " takes no value");
    };
    const auto noteStructureOption = [&] {
      if (options.structureOption.empty()) options.structureOption = name;
    };
    const StructureFlag* structureFlag = findStructureFlag(name);

    if (structureFlag != nullptr) {
      refuseValue();
      options.structure.*(structureFlag->field) = structureFlag->value;
      noteStructureOption();
    } else if (name == "--output") {
      options.output = cursor.takeValue(name, attached);
    } else if (name == "--from") {
      const std::string value = cursor.takeValue(name, attached);
      if (equalsIgnoringCase(value, "genepop")) {
        options.from = SourceFormat::genepop;
      } else if (equalsIgnoringCase(value, "structure")) {
        options.from = SourceFormat::structure;
      } else {
        failUsage("--from needs 'genepop' or 'structure', not " + inQuotes(value));
      }
    } else if (name == "--pop-names") {
      const std::string value = cursor.takeValue(name, attached);
      if (value == "first") {
        options.populationNaming = PopulationNaming::firstIndividual;
      } else if (value == "last") {
        options.populationNaming = PopulationNaming::lastIndividual;
      } else {
        failUsage("--pop-names needs 'first' or 'last', not " + inQuotes(value));
      }
      options.genepopOption = name;
    } else if (name == "--rename-markers") {
      refuseValue();
      options.renameMarkers = true;
    } else if (name == "--extracols") {
      options.structure.extraCols = parseExtraColumns(cursor.takeValue(name, attached));
      noteStructureOption();
    } else if (name == "--missing") {
      const std::string value = cursor.takeValue(name, attached);
      if (!isWholeNumber(value)) failUsage("--missing needs a whole number such as -9, not " + inQuotes(value));
      options.structure.missing = value;
      noteStructureOption();
    } else {
      failUsage("unknown option " + inQuotes(arg));
    }
  }

  if (inputs.empty())
    failUsage("no INPUT given; expected the GENEPOP or STRUCTURE file to convert, or - for standard input");
  if (inputs.size() > 1) {
    failUsage("more than one INPUT given (" + inQuotes(inputs[0]) + " and " + inQuotes(inputs[1]) +
              "); expected one file, and -o before the output's name");
  }
  options.input = inputs[0];
  return options;
}

std::string helpText() {
  return R"(Usage: ostrel-convert [options] INPUT [-o OUTPUT]

Converts a GENEPOP or STRUCTURE file of diploid genotypes into ostrel's genotype
data file: one line "individual population marker allele1 allele2" per typed
genotype. INPUT - reads standard input; without -o the result goes to standard
output. On any error nothing is written to OUTPUT.

General options:
  -o, --output FILE     write to FILE (replaced only once the conversion succeeded)
  --from FORMAT         genepop or structure; without it the format is detected
                        (a GENEPOP file has a 'Pop' line after its locus names)
  --rename-markers      map blanks, tabs and '*' in marker names to '_' and
                        number repeated names, instead of refusing them
  -h, --help            show this text
  --version             show the version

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
A genotype with a missing allele gives no line. A summary goes to standard error.

Exit status: 0 converted; 1 the input's content is not valid for its format;
2 bad command line, undetectable format, or a file that cannot be read or written.
)";
}

}  // namespace ostrel::convert
