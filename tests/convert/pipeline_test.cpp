// The whole way from SNP calls to a report, as the README shows it:
// ostrel-convert calls.vcf.gz --popmap pops.txt | ostrel -g 1 -r 1000 -o report.txt -
// and a data file of another format given to ostrel itself.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "convert/vcf_fixture.h"
#include "support/program_run.h"

namespace ostrel::testing {
namespace {

namespace fs = std::filesystem;

// Three populations of six samples at twelve biallelic SNPs, each population
// leaning to its own alleles, with a few missing calls.
std::string threePopulationCalls() {
  std::string text =
      "##fileformat=VCFv4.2\n##contig=<ID=chr1>\n"
      "##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">\n"
      "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT";
  const char* const populations[] = {"lake", "river", "sea"};
  for (const char* population : populations) {
    // Gives lake1 to lake6 and so on. populationMap has to produce the same names, and the calls
    // below follow the same order of columns.
    for (int s = 1; s <= 6; ++s) text += std::string("\t") + population + std::to_string(s);
  }
  text += "\n";
  for (int snp = 0; snp < 12; ++snp) {
    text += "chr1\t" + std::to_string(1000 + 100 * snp) + "\t.\tA\tG\t50\tPASS\t.\tGT";
    for (int p = 0; p < 3; ++p) {
      for (int s = 0; s < 6; ++s) {
        // No random numbers are used, so every run gets the same calls. code lies between 0 and
        // 10, and 0 means missing. For the first SNP the six lake samples have codes 0, 3, 6, 9, 1
        // and 4, which give one ./., three 0/0 and two 0/1.
        const int code = (snp * 7 + p * 5 + s * 3) % 11;
        const char* call = code == 0 ? "./." : (code + p + snp) % 3 == 0 ? "0/0" : (code + p) % 3 == 1 ? "0/1" : "1/1";
        text += std::string("\t") + call;
      }
    }
    text += "\n";
  }
  return text;
}

std::string populationMap() {
  // The first line is a comment; the others give a sample and its population, separated by a tab.
  std::string text = "# sample population\n";
  for (const char* population : {"lake", "river", "sea"}) {
    for (int s = 1; s <= 6; ++s) text += std::string(population) + std::to_string(s) + "\t" + population + "\n";
  }
  return text;
}

TEST(Pipeline, ConvertedCallsPipedIntoOstrelGiveTheReportOfTheConvertedFile) {
  TempDir work;
  convert::testing::writeVariantFile(work.path() / "calls.vcf.gz", threePopulationCalls(),
                                     convert::testing::VcfEncoding::bgzip);
  writeFile(work.path() / "pops.txt", populationMap());
  const std::string convert = OSTREL_CONVERT_EXECUTABLE;
  const std::string ostrel = ostrelExecutable();

  // sh assigns the arguments after the script to $0 and $1, so the two program paths are used
  // quoted and may contain blanks. The final '-' makes ostrel read from the pipe.
  const ProgramRun piped = runProgram(
      "/bin/sh", {"-c", "\"$0\" calls.vcf.gz --popmap pops.txt | \"$1\" -g 1 -r 1000 -o report.txt -", convert, ostrel},
      work.path(), "");
  // A pipeline's status is that of its last command, so this line checks ostrel and not the
  // converter.
  ASSERT_EQ(piped.exitStatus, 0) << piped.errors;
  EXPECT_EQ(piped.console, "");

  // The same work in two steps, with a file in between, gives the report to compare with.
  const ProgramRun converted =
      runProgram(convert, {"calls.vcf.gz", "--popmap", "pops.txt", "-o", "calls.txt"}, work.path(), "");
  ASSERT_EQ(converted.exitStatus, 0) << converted.errors;
  const ProgramRun byName =
      runProgram(ostrel, {"-g", "1", "-r", "1000", "-o", "by-name.txt", "calls.txt"}, work.path(), "");
  ASSERT_EQ(byName.exitStatus, 0) << byName.errors;
  const std::string report = readFile(work.path() / "report.txt");
  EXPECT_EQ(report, readFile(work.path() / "by-name.txt"));
  // Three populations of six samples make 18 individuals; a missing call removes neither an
  // individual nor a SNP from these totals.
  EXPECT_NE(report.find(" Analyses of data for 18 individuals and 12 polymorphisms."), std::string::npos) << report;
}

// A VCF ostrel reads itself (tests/import); GENEPOP and STRUCTURE go through the converter.
TEST(Pipeline, OstrelGivenAGenepopOrStructureFileSaysHowToConvertIt) {
  TempDir work;
  fs::copy_file(testSourceDir() / "convert" / "fixtures" / "cats_small.gen", work.path() / "cats.gen");

  const ProgramRun genepop = runProgram(ostrelExecutable(), {"cats.gen"}, work.path(), "");
  EXPECT_EQ(genepop.exitStatus, 1);
  EXPECT_EQ(genepop.errors,
            "ostrel: cats.gen is a GENEPOP file, not ostrel's genotype data; convert it first: ostrel-convert cats.gen "
            "-o cats.txt\n");

  // STRUCTURE: the command offered converts it, and ostrel reads what it writes.
  fs::copy_file(testSourceDir() / "convert" / "fixtures" / "cats_small.str", work.path() / "cats.str");
  const ProgramRun structure = runProgram(ostrelExecutable(), {"-o", "report.txt", "cats.str"}, work.path(), "");
  EXPECT_EQ(structure.exitStatus, 1);
  const std::string command = "ostrel-convert --popflag cats.str -o cats.txt";
  EXPECT_EQ(structure.errors,
            "ostrel: cats.str is a STRUCTURE file, not ostrel's genotype data; convert it first (the options name the "
            "columns the file appears to have; its STRUCTURE parameter file settles them): " +
                command + "\n");
  EXPECT_FALSE(fs::exists(work.path() / "report.txt"));
  const ProgramRun convertedStructure =
      runProgram(convertExecutable(), {"--popflag", "cats.str", "-o", "cats.txt"}, work.path(), "");
  ASSERT_EQ(convertedStructure.exitStatus, 0) << convertedStructure.errors;
  const std::string expected = readFile(testSourceDir() / "convert" / "fixtures" / "cats_small_str.expected.txt");
  const std::string got = readFile(work.path() / "cats.txt");
  // The same lines but the first, which names the input file.
  EXPECT_EQ(got.substr(got.find('\n')), expected.substr(expected.find('\n')));
  const ProgramRun read = runProgram(ostrelExecutable(), {"-q", "-o", "cats-report.txt", "cats.txt"}, work.path(), "");
  EXPECT_EQ(read.exitStatus, 0) << read.errors;

  // ostrel's own data, gzipped: decompressed first, never read as compressed bytes.
  writeFile(work.path() / "own.txt", "N01 north Mic1 120 124\nN02 north Mic1 120 120\n");
  ASSERT_EQ(runCommand({"/bin/sh", "-c", "gzip -c own.txt > own.txt.gz"}, work.path(), "").exitStatus, 0);
  const ProgramRun gzipped = runProgram(ostrelExecutable(), {"-o", "report.txt", "own.txt.gz"}, work.path(), "");
  EXPECT_EQ(gzipped.exitStatus, 1);
  EXPECT_EQ(gzipped.errors,
            "ostrel: own.txt.gz is gzip-compressed, and ostrel reads its genotype data as plain text; decompress it "
            "first: gzip -dc own.txt.gz > own.txt\n");
  EXPECT_FALSE(fs::exists(work.path() / "report.txt"));

  // The dialogue refuses both, with the advice, and asks for the data file again.
  const ProgramRun asked = runProgram(ostrelExecutable(), {}, work.path(), "cats.gen\nown.txt.gz\n");
  EXPECT_EQ(asked.exitStatus, 1);
  EXPECT_EQ(
      asked.console,
      "\nName of input file (RETURN for stdin): "
      "\n Hint: cats.gen is a GENEPOP file, not ostrel's genotype data; convert it first: ostrel-convert cats.gen "
      "-o cats.txt\n"
      "\nName of input file (RETURN for stdin): "
      "\n Hint: own.txt.gz is gzip-compressed, and ostrel reads its genotype data as plain text; decompress it "
      "first: gzip -dc own.txt.gz > own.txt\n"
      "\nName of input file (RETURN for stdin): "
      "\n *** End of input: not all questions were answered. ***\n");
}

}  // namespace
}  // namespace ostrel::testing
