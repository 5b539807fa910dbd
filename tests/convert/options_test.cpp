/*
 * Checks how parseOptions turns a list of argument strings into an Options value, or into a usage
 * error. Single tests cover defaults, STRUCTURE columns, VCF and GENEPOP options, repeated options
 * and the precedence of help and version. Two tables drive the rest: one lists spellings that must
 * yield the same kind of input and output, the other lists bad command lines with the message each
 * must raise. Both tables print a case through joined, so a failing test shows the command line as
 * typed.
 */
#include "convert/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "convert/convert_error.h"
#include "convert/convert_test_support.h"

namespace ostrel::convert {
namespace {

// With only INPUT on the line, the fields checked here must hold their defaults. An empty output,
// structureOption or genepopOption means that no such option was given.
TEST(ConvertOptions, DefaultsWithInputOnly) {
  const Options options = parseOptions({"cats.gen"});
  EXPECT_EQ(options.input, "cats.gen");
  EXPECT_EQ(options.output, "");
  EXPECT_EQ(options.from, SourceFormat::detect);
  EXPECT_EQ(options.populationNaming, PopulationNaming::popLine);
  EXPECT_FALSE(options.renameMarkers);
  EXPECT_FALSE(options.structure.oneRow);
  EXPECT_TRUE(options.structure.label);
  EXPECT_TRUE(options.structure.popData);
  EXPECT_FALSE(options.structure.popFlag);
  EXPECT_EQ(options.structure.extraCols, 0u);
  EXPECT_EQ(options.structure.missing, "-9");
  EXPECT_EQ(options.structureOption, "");
  EXPECT_EQ(options.genepopOption, "");
}

TEST(ConvertOptions, EveryStructureOptionSetsItsColumn) {
  // INPUT comes last, after options with and without values. If the parser did not consume 3 and
  // -99 as values, they would be left over as a further INPUT or an unknown option.
  const Options options =
      parseOptions({"--one-row", "--no-label", "--no-popdata", "--popflag", "--locdata", "--phenotype", "--extracols",
                    "3", "--markernames", "--missing", "-99", "--from", "structure", "x.str"});
  EXPECT_EQ(options.from, SourceFormat::structure);
  EXPECT_TRUE(options.structure.oneRow);
  EXPECT_FALSE(options.structure.label);
  EXPECT_FALSE(options.structure.popData);
  EXPECT_TRUE(options.structure.popFlag);
  EXPECT_TRUE(options.structure.locData);
  EXPECT_TRUE(options.structure.phenotype);
  EXPECT_EQ(options.structure.extraCols, 3u);
  EXPECT_TRUE(options.structure.markerNames);
  EXPECT_EQ(options.structure.missing, "-99");  // a negative value is the option's value, not an option
  // Of the nine STRUCTURE options on this line the first is the one remembered, by its name alone;
  // the later ones must not overwrite it.
  EXPECT_EQ(options.structureOption, "--one-row");
}

// Each spelling a user may type for the same request.
std::string joined(const std::vector<std::string>& args) {
  std::string text;
  // The separator is added only once text holds something, so {"-o", "a"} gives "-o a" with no
  // leading blank, and an empty list gives an empty string.
  for (const std::string& arg : args) text += (text.empty() ? "" : " ") + arg;
  return text;
}

struct SpellingCase {
  std::vector<std::string> args;
  std::string input;
  std::string output;
  // GoogleTest finds this friend through the argument's type and uses it to print the parameter;
  // without it a failure would show the struct's raw bytes.
  friend void PrintTo(const SpellingCase& c, std::ostream* os) { *os << joined(c.args); }
};

// The class is empty because it only ties the TEST_P body to the table instantiated under the same
// name.
class ConvertOptionsSpelling : public ::testing::TestWithParam<SpellingCase> {};

TEST_P(ConvertOptionsSpelling, InputAndOutputFoundInAnyOrder) {
  const Options options = parseOptions(GetParam().args);
  EXPECT_EQ(options.input, GetParam().input);
  EXPECT_EQ(options.output, GetParam().output);
}

// The -o value may be a separate argument, attached as in -oout.txt, or joined with '=' in the
// long form. A lone "-" counts as INPUT rather than as an option, and after "--" even a name that
// begins with '-' is INPUT.
INSTANTIATE_TEST_SUITE_P(Spellings, ConvertOptionsSpelling,
                         ::testing::Values(SpellingCase{{"in.gen", "-o", "out.txt"}, "in.gen", "out.txt"},
                                           SpellingCase{{"-o", "out.txt", "in.gen"}, "in.gen", "out.txt"},
                                           SpellingCase{{"-oout.txt", "in.gen"}, "in.gen", "out.txt"},
                                           SpellingCase{{"--output=out.txt", "in.gen"}, "in.gen", "out.txt"},
                                           SpellingCase{{"--output", "out.txt", "in.gen"}, "in.gen", "out.txt"},
                                           SpellingCase{{"-"}, "-", ""},
                                           SpellingCase{{"--", "-strange-name.gen"}, "-strange-name.gen", ""}));

// Values of --from match in either case, as GENEPOP and genepop show, and both the '=' form and
// the separate form are accepted. Zero is the lowest --extracols allowed, so it must pass here
// while -1 is refused in the bad usage table.
TEST(ConvertOptions, ValueFormsOfFromAndPopNames) {
  EXPECT_EQ(parseOptions({"--from=GENEPOP", "a"}).from, SourceFormat::genepop);
  EXPECT_EQ(parseOptions({"--from", "genepop", "a"}).from, SourceFormat::genepop);
  EXPECT_EQ(parseOptions({"--pop-names=first", "a"}).populationNaming, PopulationNaming::firstIndividual);
  const Options last = parseOptions({"--pop-names", "last", "a"});
  EXPECT_EQ(last.populationNaming, PopulationNaming::lastIndividual);
  // The option is recorded without its value, so a message can name it as the user knows it.
  EXPECT_EQ(last.genepopOption, "--pop-names");
  EXPECT_EQ(parseOptions({"--extracols=0", "a"}).structure.extraCols, 0u);
}

TEST(ConvertOptions, VcfOptionsAndTheirFormat) {
  // INPUT stands between two options here, so options must still be recognised after it.
  const Options options = parseOptions({"--pass-only", "calls.vcf.gz", "--popmap=pops.txt"});
  EXPECT_TRUE(options.passOnly);
  EXPECT_EQ(options.popmap, "pops.txt");
  EXPECT_EQ(options.vcfOption, "--pass-only");  // the first given, for refusing it on other input
  EXPECT_EQ(options.from, SourceFormat::detect);
  EXPECT_EQ(parseOptions({"--from", "VCF", "a"}).from, SourceFormat::vcf);
  EXPECT_EQ(parseOptions({"--from=bcf", "a"}).from, SourceFormat::vcf);  // BCF is VCF's binary encoding
}

// Scripts build command lines from pieces; a later value replaces an earlier one.
TEST(ConvertOptions, AnOptionGivenTwiceKeepsItsLastValue) {
  // Each option is repeated in a different spelling (-o then --output=, a separate value then
  // '='), so replacement must go by the option meant, not by the text typed.
  const Options options =
      parseOptions({"-o", "first.txt", "in.gen", "--output=second.txt", "--pop-names", "first", "--pop-names=last"});
  EXPECT_EQ(options.output, "second.txt");
  EXPECT_EQ(options.populationNaming, PopulationNaming::lastIndividual);
}

// "--help" alone has no INPUT, and "a b -h" has two. Either would be a usage error without the
// help request, so those checks must not fire before help and version are honoured.
TEST(ConvertOptions, HelpAndVersionWinOverTheRest) {
  EXPECT_TRUE(parseOptions({"--help"}).help);
  EXPECT_TRUE(parseOptions({"a", "b", "-h"}).help);
  EXPECT_TRUE(parseOptions({"--version"}).version);
  EXPECT_TRUE(parseOptions({"-V"}).version);
  EXPECT_TRUE(parseOptions({"x.gen", "-V"}).version);
}

// The message is stored without the closing pointer to --help, which the test appends to every
// case.
struct BadUsageCase {
  std::vector<std::string> args;
  std::string message;
  friend void PrintTo(const BadUsageCase& c, std::ostream* os) { *os << joined(c.args); }
};

class ConvertOptionsBadUsage : public ::testing::TestWithParam<BadUsageCase> {};

TEST_P(ConvertOptionsBadUsage, IsAUsageErrorWithItsMessage) {
  // The call is wrapped in a lambda so that expectConvertError runs it and can check the exit
  // status and the whole message together.
  testing::expectConvertError([&] { parseOptions(GetParam().args); }, kExitUsage,
                              GetParam().message + "; see 'ostrel-convert --help'");
}

// The cases cover unknown options, a missing or surplus INPUT, a missing value at the end of the
// line, values outside the accepted set, and values given to plain switches. "-1" is taken as the
// value of --extracols and then refused by range, not reported as an unknown option. The 23-digit
// number exceeds 64 bits, so it must be refused with the same range message rather than wrap round
// to a small count.
INSTANTIATE_TEST_SUITE_P(
    Table, ConvertOptionsBadUsage,
    ::testing::Values(
        BadUsageCase{{"--frobnicate", "a"}, "unknown option '--frobnicate'"},
        BadUsageCase{{"-x", "a"}, "unknown option '-x'"},
        BadUsageCase{
            {}, "no INPUT given; expected the GENEPOP, STRUCTURE, VCF or BCF file to convert, or - for standard input"},
        BadUsageCase{
            {"a.gen", "b.txt"},
            "more than one INPUT given ('a.gen' and 'b.txt'); expected one file, and -o before the output's name"},
        BadUsageCase{{"a", "-o"}, "option '-o' needs a value"},
        BadUsageCase{{"a", "--from"}, "option '--from' needs a value"},
        BadUsageCase{{"--from", "fstat", "a"}, "--from needs 'genepop', 'structure', 'vcf' or 'plink', not 'fstat'"},
        BadUsageCase{{"--pop-names=middle", "a"}, "--pop-names needs 'first' or 'last', not 'middle'"},
        BadUsageCase{{"--extracols", "two", "a"}, "--extracols needs a whole number from 0 to 10000, not 'two'"},
        BadUsageCase{{"--extracols", "-1", "a"}, "--extracols needs a whole number from 0 to 10000, not '-1'"},
        BadUsageCase{{"--extracols", "99999999999999999999999", "a"},
                     "--extracols needs a whole number from 0 to 10000, not '99999999999999999999999'"},
        BadUsageCase{{"--missing", "NA", "a"}, "--missing needs a whole number such as -9, not 'NA'"},
        BadUsageCase{{"--one-row=yes", "a"}, "option '--one-row' takes no value"},
        BadUsageCase{{"--rename-markers=1", "a"}, "option '--rename-markers' takes no value"}));

}  // namespace
}  // namespace ostrel::convert
