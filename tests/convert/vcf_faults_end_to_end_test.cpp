// VCF files whose header or FORMAT htslib refuses, given to the built converter:
// each ends with status 1 and the usual message naming the file and what is
// wrong (htslib's own exit would say nothing), and leaves the folder as it was,
// with no staged file behind; a FORMAT key the header lacks is no fault.
#include <gtest/gtest.h>

#include <string>

#include "support/program_run.h"
#include "support/test_files.h"

namespace ostrel::testing {
namespace {

const std::string kHeader =
    "##fileformat=VCFv4.2\n##contig=<ID=1>\n"
    "##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">\n";
const std::string kColumns = "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT";

struct VcfFault {
  const char* name;
  std::string text;
  const char* message;  // after "ostrel-convert: in.vcf"
};

void PrintTo(const VcfFault& row, std::ostream* out) { *out << row.name; }

class ConvertVcfFault : public ::testing::TestWithParam<VcfFault> {};

TEST_P(ConvertVcfFault, EndsWithItsMessageAndLeavesNothing) {
  const VcfFault& row = GetParam();
  TempDir work;
  writeFile(work / "in.vcf", row.text);
  writeFile(work / "u.txt", "an earlier conversion\n");
  const auto before = folderSnapshot(work.path());
  const ProgramRun run = runCommand({convertExecutable(), "in.vcf", "-o", "u.txt"}, work.path(), "");
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.errors.substr(run.errors.rfind("ostrel-convert: in.vcf")),
            std::string("ostrel-convert: in.vcf") + row.message + "\n");
  EXPECT_EQ(folderSnapshot(work.path()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Files, ConvertVcfFault,
    ::testing::Values(
        VcfFault{"EmptyKeyBeforeGt", kHeader + kColumns + "\tA\tB\n1\t10\tm1\tA\tG\t.\t.\t.\t:GT\t:0|1\t:1|1\n",
                 ":5: record 1:10: its FORMAT ':GT' has an empty key; expected keys such as GT or GT:DP"},
        VcfFault{"EmptyKeyAfterGt", kHeader + kColumns + "\tA\tB\n1\t10\tm1\tA\tG\t.\t.\t.\tGT::DP\t0|1::3\t1|1::3\n",
                 ":5: record 1:10: its FORMAT 'GT::DP' has an empty key; expected keys such as GT or GT:DP"},
        VcfFault{"SampleNamedTwice", kHeader + kColumns + "\tA\tB\tA\n1\t10\tm1\tA\tG\t.\t.\t.\tGT\t0|1\t1|1\t0|0\n",
                 ": sample 'A' is named twice in its '#CHROM' line (columns 10 and 12); expected every sample once"},
        VcfFault{"FormatWithoutSamples", kHeader + kColumns + "\n1\t10\tm1\tA\tG\t.\t.\t.\tGT\n",
                 ": its '#CHROM' line has a FORMAT column but no sample after it; expected one column of genotypes "
                 "per sample after FORMAT (a sites-only VCF ends at INFO)"}),
    [](const ::testing::TestParamInfo<VcfFault>& test) { return test.param.name; });

TEST(ConvertVcfFault, AFormatKeyTheHeaderLacksIsConverted) {
  TempDir work;
  writeFile(work / "in.vcf", kHeader + kColumns + "\tA\tB\n1\t10\tm1\tA\tG\t.\t.\t.\tXX:GT\t7:0|1\t7:1|1\n");
  const ProgramRun run = runCommand({convertExecutable(), "in.vcf", "-o", "u.txt"}, work.path(), "");
  ASSERT_EQ(run.exitStatus, 0) << run.errors;
  const std::string converted = readFile(work / "u.txt");
  EXPECT_NE(converted.find("A pop1 m1 0 1\n"), std::string::npos) << converted;
  EXPECT_NE(converted.find("B pop1 m1 1 1\n"), std::string::npos) << converted;
}

}  // namespace
}  // namespace ostrel::testing
