// ostrel-convert never writes its output over a file it reads: the input or
// the population map, by whatever name (a symbolic or hard link, another
// spelling). Such a command line is a usage error (exit 2) and leaves every
// file as it was.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "convert/convert_test_support.h"
#include "convert/vcf_fixture.h"

namespace ostrel::convert::testing {
namespace {

// One variant and two samples. N1 and S1 are also the names in pm.txt, so the calls and the map
// agree and the output name is what the commands get wrong.
const std::string kCalls =
    "##fileformat=VCFv4.2\n"
    "##contig=<ID=1>\n"
    "##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">\n"
    "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\tN1\tS1\n"
    "1\t100\trs1\tA\tG\t.\tPASS\t.\tGT\t0/1\t1/1\n";

struct ClashCase {
  std::string label;
  std::function<void(const fs::path&)> setUp;  // beside calls.vcf.gz, pm.txt and cats.gen
  std::vector<std::string> arguments;
  std::string message;  // all of standard error

  friend void PrintTo(const ClashCase& c, std::ostream* os) { *os << c.label; }
};

class ConvertOutputClash : public ::testing::TestWithParam<ClashCase> {};

TEST_P(ConvertOutputClash, IsAUsageErrorAndEveryFileStaysAsItWas) {
  TempDir dir;
  writeVariantFile(dir / "calls.vcf.gz", kCalls, VcfEncoding::bgzip);
  writeFile(dir / "pm.txt", "N1 north\nS1 south\n");
  fs::copy_file(fixturePath("cats_small.gen"), dir / "cats.gen");
  // nullptr makes an empty std::function, and calling one throws, so cases without a setup skip
  // this step.
  if (GetParam().setUp) GetParam().setUp(dir.path());
  // Taken after the setup, so that the folders and links it makes belong to the state that must
  // not change.
  const auto before = ostrel::testing::folderSnapshot(dir.path());
  // The program comes first, then the case's arguments. These are relative names, which works
  // because the program runs inside the temporary folder.
  std::vector<std::string> command = {convertExecutable()};
  command.insert(command.end(), GetParam().arguments.begin(), GetParam().arguments.end());
  const ProgramRun result = runCommand(command, dir.path(), "");
  EXPECT_EQ(result.exitStatus, 2);
  // All of standard error is compared, so a second message would fail the test.
  EXPECT_EQ(result.errors, GetParam().message + "\n");
  EXPECT_EQ(result.console, "");
  EXPECT_EQ(ostrel::testing::folderSnapshot(dir.path()), before);
}

// The first three cases spell the file the same way twice. The others need more than a comparison
// of names: 'sub/../cats.gen' leads to cats.gen once the folder sub exists, the symbolic link
// points to cats.gen beside it, and the hard link out.txt is a second name for the file pm.txt.
// The message quotes the output as typed, not as resolved.
INSTANTIATE_TEST_SUITE_P(
    Table, ConvertOutputClash,
    ::testing::Values(ClashCase{"compressed_vcf_is_the_output",
                                nullptr,
                                {"calls.vcf.gz", "--popmap", "pm.txt", "-o", "calls.vcf.gz"},
                                "ostrel-convert: --output 'calls.vcf.gz' is the input file"},
                      ClashCase{"population_map_is_the_output",
                                nullptr,
                                {"calls.vcf.gz", "--popmap", "pm.txt", "-o", "pm.txt"},
                                "ostrel-convert: --output 'pm.txt' is the population map of --popmap"},
                      ClashCase{"genepop_file_is_the_output",
                                nullptr,
                                {"cats.gen", "-o", "cats.gen"},
                                "ostrel-convert: --output 'cats.gen' is the input file"},
                      ClashCase{"output_spelled_otherwise",
                                [](const fs::path& dir) { fs::create_directory(dir / "sub"); },
                                {"--output=sub/../cats.gen", "cats.gen"},
                                "ostrel-convert: --output 'sub/../cats.gen' is the input file"},
                      ClashCase{"output_is_a_link_to_the_input",
                                [](const fs::path& dir) { fs::create_symlink("cats.gen", dir / "link.txt"); },
                                {"cats.gen", "-o", "link.txt"},
                                "ostrel-convert: --output 'link.txt' is the input file"},
                      ClashCase{"output_is_a_hard_link_of_the_map",
                                [](const fs::path& dir) { fs::create_hard_link(dir / "pm.txt", dir / "out.txt"); },
                                {"calls.vcf.gz", "--popmap", "pm.txt", "-o", "out.txt"},
                                "ostrel-convert: --output 'out.txt' is the population map of --popmap"}),
    [](const ::testing::TestParamInfo<ClashCase>& test) { return test.param.label; });

// Standard input has no file to replace: its output may take any name.
TEST(ConvertOutputClash, StandardInputMayBeWrittenToAnyName) {
  TempDir dir;
  fs::copy_file(fixturePath("cats_small.gen"), dir / "cats.gen");
  // The text arrives through standard input while a file with the same content lies under the
  // output's name; that file is not the input, so it may be replaced.
  const ProgramRun result =
      runCommand({convertExecutable(), "-", "-o", "cats.gen"}, dir.path(), readFile(fixturePath("cats_small.gen")));
  EXPECT_EQ(result.exitStatus, 0) << result.errors;
  // The header of converted data shows that the old GENEPOP text is gone.
  EXPECT_TRUE(readFile(dir / "cats.gen").starts_with("% converted by ostrel-convert "));
}

}  // namespace
}  // namespace ostrel::convert::testing
