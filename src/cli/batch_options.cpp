/*
 * Turns the command line into a CommandLine: either a run with its options filled in, or the help,
 * version or usage-error text to end with. CLI11 first sorts the words into BatchOptions directly,
 * where a value needs no further reading, or into GivenTexts as plain strings. A chain of readers
 * then converts and cross-checks those strings, and the first one that refuses ends the parse with
 * its message. The chain's order matters: the level is judged against replications already read,
 * the shard rules against the streams, and the method, shard and clash checks against output paths
 * already stored.
 */
#include "cli/batch_options.h"

#include <CLI/CLI.hpp>
#include <charconv>
#include <cmath>

#include "analysis/engine_tuning.h"
#include "analysis/run_answers.h"
#include "cli/file_clashes.h"
#include "util/nearest_name.h"
#include "util/program_version.h"

namespace ostrel {
namespace {

// Shown by --help above the options. The line breaks are placed by hand, so an edit has to keep
// the lines short itself.
const char* const kDescription =
    "ostrel: power of log-likelihood-ratio tests for every ordered pair of populations, and a test of every\n"
    "individual for immigrant ancestry, by Monte-Carlo simulation from diploid genotype data.\n"
    "\n"
    "Without arguments, ostrel asks its seven questions on the console and ends at a prompt that waits for\n"
    "the word quit (exit status 8). With DATA it runs in batch mode: no questions, no prompt, the report on\n"
    "standard output or in the file of --output, exit status 0 on success, 1 when the data cannot be read,\n"
    "the report cannot be written, memory runs out or a genotype draw fails, 2 for a usage error.\n"
    "\n"
    "With --streams independent a run can be cut into N shards: each --shard K/N run computes its part of\n"
    "the tests and writes them to the file of --partial (no report, tables or page); --merge with every\n"
    "part and the same answers and DATA then writes the report, tables and page of the whole run.\n";

const char* const kFooter =
    "\nThe report of a batch run is the report of the interactive run with the same answers, byte for byte.\n"
    "Progress is shown on standard error when it is a terminal (not with --quiet).\n";

// Whole decimal numbers only: "12", "+12", "-3"; not "1e2", "2.5", "12abc" or "".
std::optional<long long> wholeNumber(const std::string& text) {
  // std::from_chars takes a leading minus but no plus, so one plus is stepped over first.
  // Requiring the parse to end at the last character refuses "12abc", and a number too large for
  // long long comes back as an error rather than a wrapped value. A lone "+" leaves nothing to
  // read and is refused too.
  long long value = 0;
  const char* first = text.data();
  const char* last = text.data() + text.size();
  if (first != last && *first == '+') ++first;
  const auto [end, error] = std::from_chars(first, last, value);
  if (error != std::errc() || end != last || first == last) return std::nullopt;
  return value;
}

// A decimal number in the usual notation, read whole: "0.05", "5e-2", ".1".
std::optional<double> decimalNumber(const std::string& text) {
  // The general format takes both fixed and exponent notation. std::from_chars also reads the
  // words "inf" and "nan" as numbers, which is why the value must be finite as well; the range is
  // left to the caller.
  double value = 0.0;
  const char* first = text.data();
  const char* last = text.data() + text.size();
  if (first != last && *first == '+') ++first;
  const auto [end, error] = std::from_chars(first, last, value, std::chars_format::general);
  if (error != std::errc() || end != last || first == last || !std::isfinite(value)) return std::nullopt;
  return value;
}

// A validator naming the value given and what is accepted; CLI11 adds the option's name.
CLI::Validator wholeNumberFrom(long long low, long long high) {
  // CLI11 takes an empty string as acceptance and any other text as the refusal. The two empty
  // arguments are the validator's description and name, left blank so that --help shows nothing
  // more after the option's type. Options checked here can later be converted with
  // *wholeNumber(...) without a second test.
  return CLI::Validator(
      [low, high](std::string& value) -> std::string {
        const std::optional<long long> number = wholeNumber(value);
        if (number && *number >= low && *number <= high) return {};
        return "'" + value + "' is not accepted; give a whole number from " + std::to_string(low) + " to " +
               std::to_string(high);
      },
      "", "");
}

// %g keeps six significant digits and drops trailing zeros, so 0.05 prints as "0.05" and 1/300 as
// "0.00333333". It serves both the default texts and the smallest alpha suggested in a message.
std::string shortNumber(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

// CLI11's words for an option given twice or without its value ("--replications: At Most 1
// required but received 2"), in the form of the other messages.
std::string inOurWords(const CLI::ParseError& error) {
  // Works on the wording of CLI11's message, so text that fits neither pattern is passed on
  // unchanged. The example above becomes "--replications: given 2 times; give it once".
  const std::string text = error.what();
  const std::size_t colon = text.find(": ");
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) == nullptr || colon == std::string::npos) return text;
  const std::string name = text.substr(0, colon);
  const std::string rest = text.substr(colon + 2);
  const std::string received = " required but received ";
  if (rest.starts_with("At Most ") && rest.find(received) != std::string::npos) {
    return name + ": given " + rest.substr(rest.find(received) + received.size()) + " times; give it once";
  }
  // For "--seed: 1 required N missing", the type name lies between " required " and " missing": it
  // starts at position 11 of the 20 characters after the colon and is one long, giving "--seed: no
  // N given after it".
  const std::string required = " required ";
  const std::string missing = " missing";
  if (rest.find(required) != std::string::npos && rest.ends_with(missing)) {
    const std::size_t type = rest.find(required) + required.size();
    return name + ": no " + rest.substr(type, rest.size() - missing.size() - type) + " given after it";
  }
  return text;
}

std::string usageError(const std::string& message) {
  return "ostrel: " + message + "\nostrel: see 'ostrel --help' for the options\n";
}

// "unknown option '--generation'", with the option it most likely misspells.
std::string unknownOption(const CLI::App& app, const std::string& given) {
  // Only long options get a suggestion. A value attached with '=' is cut off before the
  // comparison: "--generation=2" is compared as "generation", while the message still quotes the
  // whole word. CLI11 lists long names without their dashes, so the two dashes are cut here and
  // put back in the suggestion.
  std::string message = "unknown option '" + given + "'";
  if (!given.starts_with("--")) return message;
  const std::string word =
      given.substr(2, given.find('=') == std::string::npos ? std::string::npos : given.find('=') - 2);
  std::vector<std::string> names;
  for (const CLI::Option* option : app.get_options()) {
    for (const std::string& name : option->get_lnames()) names.push_back(name);
  }
  if (const std::optional<std::string> meant = nearestName(word, names)) {
    message += "; did you mean '--" + *meant + "'?";
  }
  return message;
}

// The options' values as given, read and checked once CLI11 has parsed the line: their limits
// depend on each other (the replications on --streams, the level on the replications).
struct GivenTexts {
  // Counted as the user counts, from 0 for the present; readCounts adds one to get the number of
  // generation classes, so the default is taken one lower here. The values stay strings so that a
  // refusal can quote exactly what was typed.
  std::string generations = std::to_string(kDefaultGenerations - 1);  // generations into the past
  std::string replications = std::to_string(kDefaultReplications);
  std::string alpha = shortNumber(kDefaultLevel);
  // Empty means not given, for the threads and the seed alike: their validators refuse an empty
  // word, so none can arrive from the command line.
  std::string threads;
  std::string seed;
  std::string streams = "exact";
  std::string method = "simulation";
  std::string fdr = shortNumber(kDefaultFdr);
  // For the paths and the shard, empty does not tell whether the option was given, since an empty
  // word is possible. readOutputs and readShards ask CLI11's count instead.
  std::string report;
  std::string tables;
  std::string html;
  std::string shard;
  std::string partial;
  std::string populationOrder;
};

// An option whose value is one of two words: "give exact or independent" otherwise.
void addChoice(CLI::App& app, const char* name, std::string& into, const char* help, std::string first,
               std::string second) {
  // The two words are captured by value because the validator runs during the parse, after this
  // function has returned. Once it has passed, a reader need compare with only one of the words
  // and may take the other for granted.
  app.add_option(name, into, help)
      ->type_name("KIND")
      ->check(CLI::Validator(
          [first, second](std::string& value) -> std::string {
            if (value == first || value == second) return {};
            return "'" + value + "' is not accepted; give " + first + " or " + second;
          },
          "", ""));
}

// The options in the order --help lists them, each with its help text.
void addDataOptions(CLI::App& app, BatchOptions& options) {
  // Being required, a line without DATA ends in a CLI11 parse error before any of the later checks
  // run. The empty type name keeps CLI11 from printing a type beside DATA in the help.
  app.add_option("DATA", options.dataPath,
                 "genotype data: ostrel's text file (- reads standard input),\n"
                 "VCF, VCF.gz, BCF, or a PLINK PREFIX.bed/.bim/.fam by its .bed")
      ->required()
      ->type_name("");
  app.add_option("--popmap", options.popmap,
                 "VCF, BCF or PLINK data: the file of 'sample population'\n"
                 "lines, or fam for the .fam's family IDs (default: every\n"
                 "sample in pop1)")
      ->type_name("MAP");
  app.add_flag("--pass-only", options.passOnly, "VCF or BCF data: only records whose FILTER is PASS or '.'");
  app.add_flag("--rename-markers", options.renameMarkers,
               "VCF, BCF or PLINK data: map blanks, tabs and '*' in marker\n"
               "names to '_' and number repeats, instead of refusing them");
}

// The limits in these help texts are written out, while the checks use named constants, so a
// changed constant needs its help text changed too. Replications and alpha carry no validator
// here, because their limits depend on other options that may come later on the line.
void addAnswerOptions(CLI::App& app, BatchOptions& options, GivenTexts& given) {
  app.add_option("-o,--output", given.report, "report file (default: standard output)")->type_name("FILE");
  app.add_option("-g,--generations", given.generations, "generations into the past, 0 to 4 (default 0)")
      ->type_name("N")
      ->check(wholeNumberFrom(0, kMaxGenerationsInPast));
  app.add_option("-r,--replications", given.replications,
                 "replications per test, 100 to 10000, or to 1000000 with\n"
                 "--streams independent (default 100)")
      ->type_name("N");
  app.add_option("-a,--alpha", given.alpha,
                 "significance level of the power tests, in (0, 1], with\n"
                 "1/X cut to a whole number at most N of -r (default 0.05)")
      ->type_name("X");
  app.add_option("-c,--comment", options.comment, "the report's comment line, at most 100 bytes")->type_name("TEXT");
  // The Throw policy makes the flag given twice a usage error, as it is for an option with a
  // single value; inOurWords then phrases it.
  app.add_flag("-l,--list-data", options.listData, "list the data in the report")
      ->multi_option_policy(CLI::MultiOptionPolicy::Throw);
  app.add_option("-t,--threads", given.threads,
                 "worker threads, 1 to 256 (default: OSTREL_THREADS, else\n"
                 "every hardware thread); the report never depends on it")
      ->type_name("N")
      ->check(wholeNumberFrom(1, kMaxThreads));
  app.add_option("--seed", given.seed,
                 "start the random numbers from seed N, 1 to 2147483646, and\n"
                 "name it in the report (default: the fixed seed 23)")
      ->type_name("N")
      ->check(wholeNumberFrom(kMinSeed, kMaxSeed));
  addChoice(app, "--streams", given.streams,
            "where the random numbers come from: exact, the one stream\n"
            "every copy reproduces (default), or independent, a stream\n"
            "per test that divides over cores and allows 1000000 -r",
            "exact", "independent");
  addChoice(app, "--method", given.method,
            "how the tables and the page get their figures: simulation\n"
            "(default; the report too), or analytic, the exact and\n"
            "saddlepoint tails alone, no simulation and no report",
            "simulation", "analytic");
}

void addShardOptions(CLI::App& app, BatchOptions& options, GivenTexts& given) {
  app.add_option("--shard", given.shard,
                 "with --streams independent: compute only shard K of N\n"
                 "(1 <= K <= N <= 100000) into the file of --partial")
      ->type_name("K/N");
  app.add_option("--partial", given.partial, "the partial file a --shard run writes")->type_name("FILE");
  // At least one part and no upper limit, so the names a shell pattern expands to all go to the
  // one option. They land in the options directly; readShards checks them afterwards.
  app.add_option("--merge", options.mergeParts,
                 "with --streams independent: write the report, tables and\n"
                 "page of the whole run from the partial files of its shards")
      ->type_name("PART...")
      ->expected(1, -1);
}

void addResultOptions(CLI::App& app, BatchOptions& options, GivenTexts& given) {
  app.add_flag("--no-analytic", options.noAnalytic,
               "the tables and the page without the analytic p-values and\n"
               "powers (NA): they cost time on data with many markers")
      ->multi_option_policy(CLI::MultiOptionPolicy::Throw);
  // Kept as text and read in readRates, which can then quote it as typed when it is no number or
  // lies outside the open interval.
  app.add_option("--fdr", given.fdr,
                 "false-discovery rate at which the page calls an individual\n"
                 "by its q_individual, in (0, 1) (default 0.05)")
      ->type_name("X");
  app.add_flag("-q,--quiet", options.quiet, "no progress display on standard error")
      ->multi_option_policy(CLI::MultiOptionPolicy::Throw);
  app.add_option("--tables", given.tables, "also write the results as tables and run.json into DIR")->type_name("DIR");
  app.add_option("--html", given.html, "also write the results as one HTML page into FILE")->type_name("FILE");
  app.add_option("--population-order", given.populationOrder,
                 "with --html: show the page's populations in the order of\n"
                 "the names in FILE (blank- or line-separated; the others\n"
                 "follow)")
      ->type_name("FILE");
}

// Builds a fresh CommandLine, so options already filled in before the refusal do not travel with
// the error.
CommandLine usageErrorLine(const std::string& message) {
  CommandLine result;
  result.kind = CommandLine::Kind::kUsageError;
  result.text = usageError(message);
  return result;
}

// CLI11's parse: nothing when the line asks for a run, else the help, the version or the
// usage error it ends with.
std::optional<CommandLine> parseOrAnswer(CLI::App& app, int argc, const char* const* argv) {
  // The help, version and stray-word exceptions all derive from CLI::ParseError, so their handlers
  // must stand before the general one, which would otherwise catch them and report a request for
  // help as a usage error.
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    CommandLine result;
    result.kind = CommandLine::Kind::kHelp;
    result.text = app.help();
    return result;
  } catch (const CLI::CallForVersion&) {
    CommandLine result;
    result.kind = CommandLine::Kind::kVersion;
    result.text = "ostrel " + std::string(programVersion()) + "\n";
    return result;
  } catch (const CLI::ExtrasError&) {
    // Name the first stray word, not the list CLI11 builds in its own order.
    for (const std::string& extra : app.remaining()) {
      // A stray word with a dash is named before a plain one, wherever it stands: a mistyped
      // option often leaves its value stray as well, and the option is the real mistake. A lone
      // "-" is not taken for an option.
      if (extra.size() > 1 && extra[0] == '-') return usageErrorLine(unknownOption(app, extra));
    }
    return usageErrorLine("'" + app.remaining().front() + "' is not accepted; give one DATA file");
  } catch (const CLI::ParseError& error) {
    return usageErrorLine(inOurWords(error));
  }
  return std::nullopt;
}

// The checks after the parse, in the order they speak: each reads its values into `options`
// or returns the usage message that refuses the line.
using Refusal = std::optional<std::string>;

// The readers share one signature so that parseCommandLine can loop over them; those that need
// neither the app nor the texts leave the parameters unnamed.
Refusal readCounts(const CLI::App&, const GivenTexts& given, BatchOptions& options) {
  RunAnswers& answers = options.answers;
  // "0" gives 1 class, the present alone, and "4" gives 5. The dereference holds because the text
  // is either the default or has passed its validator.
  answers.generationClasses = static_cast<std::int32_t>(*wholeNumber(given.generations)) + 1;
  answers.streams = given.streams == "independent" ? RandomStreams::kIndependent : RandomStreams::kExact;
  // Checked here, not by a validator: the limit depends on --streams.
  const std::optional<long long> replications = wholeNumber(given.replications);
  // The streams must be read before this point, since the upper limit follows from them.
  const std::int32_t most = maxReplications(answers.streams);
  // Catches only counts that the other kind of stream would allow: 50000 gets the hint to add
  // --streams independent, while 2000000 falls through to the plain refusal below, because that
  // option would not help it.
  if (answers.streams == RandomStreams::kExact && replications && *replications > kMaxReplications &&
      *replications <= kMaxIndependentReplications) {
    // The exact stream is one sequence a single core walks: more would take too long.
    return "--replications: '" + given.replications +
           "' is not accepted with the exact stream; give a whole number from 100 to 10000, or add "
           "--streams independent for up to 1000000";
  }
  if (!replications || *replications < kMinReplications || *replications > most) {
    return "--replications: '" + given.replications + "' is not accepted; give a whole number from 100 to " +
           std::to_string(most);
  }
  answers.replications = static_cast<std::int32_t>(*replications);
  if (!given.threads.empty()) options.threads = static_cast<std::int32_t>(*wholeNumber(given.threads));
  if (!given.seed.empty()) {
    answers.seed = static_cast<std::int32_t>(*wholeNumber(given.seed));
    // Records that the seed came from the user, apart from its value, so that a seed equal to the
    // default can still be told from none given.
    answers.seedGiven = true;
  }
  return std::nullopt;
}

// An output named by an empty word is refused rather than taken for "none".
Refusal readOutputs(const CLI::App& app, const GivenTexts& given, BatchOptions& options) {
  // The rows hold references, so the loop reads the given text and writes straight into the
  // options. A further output option needs only a row here, as long as its name matches the one
  // registered with CLI11, which count looks up.
  const struct {
    const char* option;
    const std::string& value;
    std::optional<std::string>& into;
    const char* wanted;
  } outputs[] = {
      {"--output", given.report, options.reportPath, "the name of the report file"},
      {"--tables", given.tables, options.tablesDir, "the name of a folder"},
      {"--html", given.html, options.htmlPath, "the name of the page file"},
      {"--population-order", given.populationOrder, options.populationOrderPath,
       "the name of a file of population names"},
  };
  for (const auto& output : outputs) {
    if (app.count(output.option) == 0) continue;
    if (output.value.empty()) return std::string(output.option) + ": '' is not accepted; give " + output.wanted;
    output.into = output.value;
  }
  // Tested after the loop, once both paths are settled, so the order of the rows does not matter.
  if (options.populationOrderPath && !options.htmlPath) {
    return "--population-order orders the populations of the page; give --html FILE too";
  }
  return std::nullopt;
}

Refusal readMethod(const CLI::App&, const GivenTexts& given, BatchOptions& options) {
  // Relies on readOutputs having stored the paths. A simulation run leaves at once, as the rules
  // below concern the analytic method alone.
  options.answers.method = given.method == "analytic" ? RunMethod::kAnalytic : RunMethod::kSimulation;
  if (options.answers.method != RunMethod::kAnalytic) return std::nullopt;
  if (options.reportPath) {
    return "--output is not accepted with --method analytic: the report is defined by the simulation, "
           "which this method does not run; give --tables or --html";
  }
  if (options.noAnalytic) {
    return "--no-analytic is not accepted with --method analytic, whose figures are the analytic ones";
  }
  // Without a report, a run with neither tables nor page would compute and write nothing, so at
  // least one of them is demanded.
  if (!options.tablesDir && !options.htmlPath) {
    return "--method analytic writes only the tables and the page; give --tables DIR or --html FILE";
  }
  return std::nullopt;
}

Refusal readRates(const CLI::App&, const GivenTexts& given, BatchOptions& options) {
  RunAnswers& answers = options.answers;
  const std::optional<double> level = decimalNumber(given.alpha);
  // The dialogue's rule; here a level of zero is out of range rather than too low.
  const LevelDivisor rule = levelDivisorFor(level.value_or(-1.0), answers.replications);
  if (rule.verdict == LevelVerdict::kOutsideZeroToOne || *level == 0.0) {
    return "--alpha: '" + given.alpha + "' is not accepted; give a number above 0 and at most 1, such as 0.05";
  }
  answers.level = *level;
  // With 100 replications, an alpha of 0.005 has the inverse 200, more than the replications, and
  // the message names 1/100, printed as 0.01, as the least that fits.
  if (rule.verdict == LevelVerdict::kTooLow) {
    return "--alpha: '" + given.alpha + "' is not accepted with " + std::to_string(answers.replications) +
           " replications; 1/alpha cut to a whole number must be at most the replications: give an alpha of at "
           "least " +
           shortNumber(1.0 / answers.replications) + " or more replications";
  }
  answers.levelDivisor = rule.divisor;
  const std::optional<double> rate = decimalNumber(given.fdr);
  // Both ends are excluded, unlike the level, which may be exactly 1.
  if (!rate || !(*rate > 0.0 && *rate < 1.0)) {
    return "--fdr: '" + given.fdr + "' is not accepted; give a number above 0 and below 1, such as 0.05";
  }
  options.fdr = *rate;
  return std::nullopt;
}

// The limit counts bytes, not letters: 60 letters of two bytes each make 120 and are refused,
// while 100 ASCII letters pass. A carriage return counts as a line end as well as a line feed.
Refusal checkComment(const CLI::App&, const GivenTexts&, BatchOptions& options) {
  if (options.comment.size() > kMaxCommentLength) {
    return "--comment: a comment of " + std::to_string(options.comment.size()) +
           " bytes is not accepted; give at most 100 bytes (a letter outside ASCII, such as an accented one, "
           "takes 2 to 4 bytes in UTF-8)";
  }
  if (options.comment.find_first_of("\r\n") != std::string::npos) {
    return "--comment: a comment with a line end is not accepted; give one line of at most 100 bytes";
  }
  return std::nullopt;
}

Refusal readShards(const CLI::App& app, const GivenTexts& given, BatchOptions& options) {
  // Asked by count rather than by content, so that --shard with an empty value is still treated as
  // a shard run and refused for its value further down.
  const bool sharded = app.count("--shard") > 0;
  const bool partialGiven = app.count("--partial") > 0;
  const bool merging = app.count("--merge") > 0;
  if ((sharded || partialGiven || merging) && options.answers.streams != RandomStreams::kIndependent) {
    // Only the independent streams let a test be computed apart from the tests before it.
    return std::string(sharded        ? "--shard"
                       : partialGiven ? "--partial"
                                      : "--merge") +
           " is accepted only with --streams independent";
  }
  // Standard input can be read only once and by one process, whereas the shards and the merge each
  // have to read the same data again.
  if ((sharded || merging) && options.dataPath == "-") {
    return std::string(sharded ? "--shard" : "--merge") +
           " needs DATA as a file: every shard and the merge read it and compare its fingerprint";
  }
  // CLI11 hands --merge the word after it even when that is an option.
  for (const std::string& part : options.mergeParts) {
    // With "--merge --html page.html" the word "--html" arrives as a part; without this test it
    // would be looked for as a file of that name.
    if (part.size() > 1 && part.front() == '-') {
      return "--merge: '" + part +
             "' is an option, not a partial file; give the parts right after --merge (--merge parts/*.part)";
    }
  }
  if (sharded && merging) return "--shard and --merge are not accepted together; a run is one or the other";
  // Unequal means exactly one of the two was given, and sharded then tells which one lacks its
  // partner. Past this point a run without --shard has no --partial either.
  if (sharded != partialGiven) {
    return std::string(sharded ? "--shard needs --partial FILE, the file its results go to"
                               : "--partial is accepted only with --shard K/N");
  }
  // A merge ends here too: CLI11 has already put its parts into the options.
  if (!sharded) return std::nullopt;
  std::string error;
  const std::optional<ShardSelection> selection = readShardSelection(given.shard, error);
  if (!selection) return "--shard: '" + given.shard + "' is not accepted; " + error;
  if (given.partial.empty()) return "--partial: '' is not accepted; give the name of the partial file";
  if (given.partial == "-") return "--partial: '-' is not accepted: a part is a file the merge reads; give its name";
  // Reads the paths that readOutputs stored. A shard holds only part of the tests, so it has no
  // whole result to write to these outputs.
  if (options.reportPath || options.tablesDir || options.htmlPath) {
    return "--output, --tables and --html are not accepted with --shard; the merge writes them";
  }
  // The shard and its partial path are set together, and only after the last refusal, so one is
  // not found without the other.
  options.shard = *selection;
  options.partialPath = given.partial;
  return std::nullopt;
}

// Compares the files named in the options, so it has to run after the readers that fill in the
// paths, the partial file's included.
Refusal checkFileClashes(const CLI::App&, const GivenTexts&, BatchOptions& options) { return findOutputClash(options); }

}  // namespace

// CLI11 keeps references to result.options and given and writes through them during the parse, so
// both are declared before the app and must stay in place until it is done.
CommandLine parseCommandLine(int argc, const char* const* argv) {
  CommandLine result;
  GivenTexts given;
  CLI::App app{kDescription, "ostrel"};
  app.footer(kFooter);
  // The help texts are broken by hand into lines that start at this column; another width calls
  // for a look at how they then fit.
  app.get_formatter()->column_width(24);
  addDataOptions(app, result.options);
  addAnswerOptions(app, result.options, given);
  addShardOptions(app, result.options, given);
  addResultOptions(app, result.options, given);
  // The version text given here is not what gets printed: parseOrAnswer catches the call and
  // builds the same words with a line end. A change to one needs the same change in the other.
  app.set_version_flag("-V,--version", "ostrel " + std::string(programVersion()), "print the version and exit");
  app.set_help_flag("-h,--help", "print this help and exit");

  if (std::optional<CommandLine> answered = parseOrAnswer(app, argc, argv)) return *answered;
  // The order is part of the behaviour. readCounts comes first because readRates needs the
  // replications and readShards the streams; readOutputs precedes the three readers that look at
  // the output paths; the clash check ends the chain. When a line has several mistakes, the order
  // also decides which one is reported.
  for (const auto read : {readCounts, readOutputs, readMethod, readRates, checkComment, readShards, checkFileClashes}) {
    if (const Refusal refusal = read(app, given, result.options)) return usageErrorLine(*refusal);
  }
  return result;
}

}  // namespace ostrel
