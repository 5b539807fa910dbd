// VCF, VCF.gz and BCF into ostrel's data file: the fixture's conversion in every encoding, the
// identity of the three encodings, filters and population maps, malformed input, and a round
// trip of a shared data set through VCF.

#include "convert/vcf_conversion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "convert/convert_test_support.h"
#include "convert/vcf_fixture.h"
#include "convert/version.h"
#include "data/genotype_loader.h"

namespace ostrel::convert::testing {
namespace {

// The search resumes behind the inserted text, so a replacement that itself contains `from` is not
// expanded again and the loop ends. `from` must not be empty: an empty string is found at each
// position and the loop would not stop.
std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size())) {
    text.replace(pos, from.size(), to);
  }
  return text;
}

// Where the text has no line break, find gives npos and npos + 1 wraps to 0, so the whole text
// comes back instead of an exception.
std::string afterFirstLine(const std::string& text) { return text.substr(text.find('\n') + 1); }

const std::string kHeaderLines =
    "##fileformat=VCFv4.2\n"
    "##contig=<ID=1>\n"
    "##contig=<ID=MT>\n"
    "##FILTER=<ID=q10,Description=\"Quality below 10\">\n"
    "##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">\n"
    "##FORMAT=<ID=DP,Number=1,Type=Integer,Description=\"Read depth\">\n";

// Five samples, X9 not in the map; one record per rule:
//  1:100  an ID, a FORMAT with more than GT, a missing call ./.
//  1:200  ID '.', three alleles, half-missing calls ./1 and 0/.
//  1:300  the ID rs1 again, FILTER q10, a missing call '.'
//  1:400  one haploid call among diploid ones
//  MT:50  haploid calls only
//  1:200  the same position again, ID '.', phased calls
const std::string kCallsVcf = kHeaderLines +
                              "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\tA1\tA2\tB1\tB2\tX9\n"
                              "1\t100\trs1\tA\tC\t.\tPASS\t.\tGT:DP\t0/1:3\t1|1:5\t0/0:2\t./.:0\t0/1:1\n"
                              "1\t200\t.\tG\tT,C\t.\t.\t.\tGT\t2/1\t0|2\t./1\t0/.\t1/1\n"
                              "1\t300\trs1\tC\tG\t.\tq10\t.\tGT\t0/0\t0/1\t1/1\t.\t0/0\n"
                              "1\t400\trs3\tT\tA\t.\tPASS\t.\tGT\t1/0\t0/0\t0\t1/1\t0/1\n"
                              "MT\t50\t.\tA\tG\t.\t.\t.\tGT\t0\t1\t.\t1\t0\n"
                              "1\t200\t.\tG\tA\t.\t.\t.\tGT\t0|1\t1|1\t0|0\t1|0\t0|0\n";

// A1 is split from its population by a blank and A2 by a tab, so both separators are exercised,
// along with a '#' comment line. Z7 has no column in the VCF, which keeps 'west' out of the
// expected count of 2 populations.
const std::string kPopulationMap =
    "# sample population\n"
    "A1 north\n"
    "A2\tnorth\n"
    "B1 south\n"
    "B2 south\n"
    "Z7 west\n";

const std::string kFieldsHeader =
    "% markers: the ID, or CHROM_POS where it is '.'; alleles: the GT index (0 = REF, 1 = first ALT, ...)\n"
    "% fields: individual population marker allele1 allele2; missing genotypes have no line\n";

// The output after its first line, with the map named {map}.
const std::string kCallsConverted = "% population map: {map}\n" + kFieldsHeader +
                                    "A1 north rs1 0 1\n"
                                    "A2 north rs1 1 1\n"
                                    "B1 south rs1 0 0\n"
                                    "A1 north 1_200 2 1\n"
                                    "A2 north 1_200 0 2\n"
                                    "A1 north rs1_2 0 0\n"
                                    "A2 north rs1_2 0 1\n"
                                    "B1 south rs1_2 1 1\n"
                                    "A1 north rs3 1 0\n"
                                    "A2 north rs3 0 0\n"
                                    "B2 south rs3 1 1\n"
                                    "A1 north 1_200_2 0 1\n"
                                    "A2 north 1_200_2 1 1\n"
                                    "B1 south 1_200_2 0 0\n"
                                    "B2 south 1_200_2 1 0\n";

// The words the converter's summary uses for each encoding. bgzip and gzip files share the
// extension .vcf.gz, so the differing words show that the compression is told from the content,
// not from the name. The last return is reached only by a value outside the enum.
std::string formatWords(VcfEncoding encoding) {
  switch (encoding) {
    case VcfEncoding::plain:
      return "VCF";
    case VcfEncoding::bgzip:
      return "VCF (bgzip-compressed)";
    case VcfEncoding::bcf:
      return "BCF";
    case VcfEncoding::gzip:
      return "VCF (gzip-compressed)";
  }
  return "";
}

class ConvertVcfEncoding : public ::testing::TestWithParam<VcfEncoding> {};

// The fixture converts to exactly these lines and this summary from every encoding: names from
// ID or CHROM_POS with repeats numbered, GT indices as alleles, no line for missing, half-missing
// or haploid calls, X9 (not in the map) left out, Z7 (not in the VCF) reported.
TEST_P(ConvertVcfEncoding, FixtureConvertsToTheExpectedLinesAndSummary) {
  TempDir dir;
  const fs::path input = dir / ("calls" + extension(GetParam()));
  writeVariantFile(input, kCallsVcf, GetParam());
  writeFile(dir / "pops.txt", kPopulationMap);
  const std::string map = (dir / "pops.txt").string();
  const std::string output = (dir / "out.txt").string();

  const ProgramRun result = convert({input.string(), "--popmap", map, "-o", output});
  ASSERT_EQ(result.exitStatus, 0) << result.errors;
  EXPECT_EQ(result.console, "");
  const std::string text = readFile(output);
  EXPECT_EQ(text.substr(0, text.find('\n') + 1), "% converted by ostrel-convert " + std::string(converterVersion()) +
                                                     " from " + input.string() + " (VCF)\n");
  EXPECT_EQ(textLines(afterFirstLine(text)), textLines(replaceAll(kCallsConverted, "{map}", map)));
  EXPECT_EQ(result.errors,
            "ostrel-convert: read '" + input.string() + "' as " + formatWords(GetParam()) +
                ": 5 samples, 6 records\n"
                "ostrel-convert: population map '" +
                map +
                "': 4 samples in 2 populations; 1 sample of the VCF not in the map, left out (the first is 'X9')\n"
                "ostrel-convert: wrote 15 genotypes of 4 individuals in 2 populations at 5 markers to '" +
                output +
                "'\n"
                "ostrel-convert: 2 markers renamed for a name already taken (name_2, name_3, ...); 3 genotypes "
                "missing and 2 half-missing, not written\n"
                "ostrel-convert: 4 haploid calls left out: 3 in 1 haploid record (the first is MT:50), 1 in 1 record "
                "of haploid and diploid calls (the first is 1:400)\n"
                "ostrel-convert: warning: 1 name of the population map is not a sample of the VCF: 'Z7'\n"
                "ostrel-convert: warning: 1 record has no typed diploid genotype and so no line (the first is MT:50); "
                "ostrel will not know of it\n"
                "ostrel-convert: linkage: no pair of neighbouring SNPs to measure (each SNP of minor allele "
                "frequency 0.05 or more against up to 10 such before it within 100 kb on its chromosome; r^2 of "
                "genotype dosages within populations, over 10 samples or more)\n");
  EXPECT_EQ(dir.fileNames(), (std::vector<std::string>{"calls" + extension(GetParam()), "out.txt", "pops.txt"}));
}

// Test names must be unique within a suite and hold no dots. encodingLabel turns 'vcf.gz' into
// 'vcf_gz' and names the gzip case 'gzip', as its extension alone would repeat that of bgzip.
INSTANTIATE_TEST_SUITE_P(Encodings, ConvertVcfEncoding,
                         ::testing::Values(VcfEncoding::plain, VcfEncoding::bgzip, VcfEncoding::bcf, VcfEncoding::gzip),
                         [](const ::testing::TestParamInfo<VcfEncoding>& test) { return encodingLabel(test.param); });

// Read from standard input, where the header's line cannot name the file, the four encodings
// give byte-identical files; the format is found without --from.
TEST(ConvertVcf, ThreeEncodingsConvertToTheIdenticalFile) {
  TempDir dir;
  writeFile(dir / "pops.txt", kPopulationMap);
  std::vector<std::string> outputs;
  for (const VcfEncoding encoding : {VcfEncoding::plain, VcfEncoding::bgzip, VcfEncoding::bcf, VcfEncoding::gzip}) {
    const fs::path input = dir / ("calls" + extension(encoding));
    writeVariantFile(input, kCallsVcf, encoding);
    // The input's bytes go in as standard input, so no file name can hint at the format. The map
    // keeps one path through the loop because that path is written into the output's second line
    // and would otherwise make the files differ.
    const ProgramRun result = convert({"-", "--popmap", (dir / "pops.txt").string()}, readFile(input));
    ASSERT_EQ(result.exitStatus, 0) << encodingLabel(encoding) << ": " << result.errors;
    outputs.push_back(result.console);
  }
  // rfind with start position 0 can match at the very beginning or not at all, so a result of 0
  // means that the output starts with this line.
  EXPECT_EQ(outputs[0].rfind(
                "% converted by ostrel-convert " + std::string(converterVersion()) + " from standard input (VCF)\n", 0),
            0u);
  EXPECT_EQ(dataLines(outputs[0]).size(), 15u);
  EXPECT_EQ(outputs[1], outputs[0]);
  EXPECT_EQ(outputs[2], outputs[0]);
}

TEST(ConvertVcf, PassOnlyLeavesOutRecordsWithOtherFilters) {
  TempDir dir;
  writeVariantFile(dir / "calls.vcf.gz", kCallsVcf, VcfEncoding::bgzip);
  writeFile(dir / "pops.txt", kPopulationMap);
  const ProgramRun result =
      convert({"--pass-only", (dir / "calls.vcf.gz").string(), "--popmap", (dir / "pops.txt").string()});
  ASSERT_EQ(result.exitStatus, 0) << result.errors;
  std::vector<std::string> markers;
  for (const DataLine& line : dataLines(result.console)) markers.push_back(line.marker);
  // std::unique drops adjacent repeats only. That suffices while the lines of one marker stand
  // together, record by record; a marker that came back later in the output would stay in the list
  // twice and fail the comparison.
  markers.erase(std::unique(markers.begin(), markers.end()), markers.end());
  // Without 1:300 (FILTER q10) the second rs1 is gone, so no rs1_2.
  EXPECT_EQ(markers, (std::vector<std::string>{"rs1", "1_200", "rs3", "1_200_2"}));
  EXPECT_NE(result.console.find("% records: only those whose FILTER is PASS or '.'\n"), std::string::npos);
  EXPECT_NE(result.errors.find("ostrel-convert: 1 record left out by --pass-only (FILTER neither PASS nor '.')\n"),
            std::string::npos)
      << result.errors;
  // Of the 6 records, 1:300 falls to the filter and MT:50 has no diploid call, which leaves 4
  // markers with lines. The records whose FILTER is '.' count as passing, so both records at 1:200
  // stay.
  EXPECT_NE(result.errors.find("at 4 markers"), std::string::npos) << result.errors;
}

TEST(ConvertVcf, WithoutAPopulationMapEverySampleIsInPop1) {
  TempDir dir;
  writeVariantFile(dir / "calls.bcf", kCallsVcf, VcfEncoding::bcf);
  const ProgramRun result = convert({(dir / "calls.bcf").string()});
  ASSERT_EQ(result.exitStatus, 0) << result.errors;
  const std::vector<DataLine> lines = dataLines(result.console);
  // The 15 lines of the mapped samples plus those of X9, which no map leaves out here. X9 has six
  // calls, but its haploid '0' at MT:50 gives no line.
  EXPECT_EQ(lines.size(), 20u);  // X9 adds 5 lines
  EXPECT_TRUE(std::all_of(lines.begin(), lines.end(), [](const DataLine& line) { return line.population == "pop1"; }));
  EXPECT_NE(result.console.find("% no population map: every sample in population pop1\n"), std::string::npos);
  EXPECT_NE(result.errors.find("ostrel-convert: no population map (--popmap): every sample in population pop1\n"),
            std::string::npos)
      << result.errors;
}

// Sample names with blanks lose them; a name that then repeats an earlier one is numbered, in
// the VCF's order, as the other formats do.
TEST(ConvertVcf, SampleNamesAreMadeFitForOstrel) {
  // The order of the columns matters: 'lake 1' comes first and takes 'lake_1', so the sample
  // really called 'lake_1' is the one that becomes 'lake_1_2'. A leading '%' has to go because the
  // individual's name opens its data line, and lines that open with '%' are the file's notes.
  const std::string vcf = kHeaderLines +
                          "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\tlake 1\tlake_1\t%odd\n"
                          "1\t100\trs1\tA\tC\t.\t.\t.\tGT\t0/1\t1/1\t0/0\n";
  const ProgramRun result = convert({"-"}, vcf);
  ASSERT_EQ(result.exitStatus, 0) << result.errors;
  const std::vector<DataLine> lines = dataLines(result.console);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].individual, "lake_1");
  EXPECT_EQ(lines[1].individual, "lake_1_2");
  EXPECT_EQ(lines[2].individual, "_odd");
  // The two counts are separate: one name was numbered because it was taken ('lake_1'), while two
  // had characters replaced ('lake 1' and '%odd'). A sample can raise one count without the other.
  EXPECT_NE(result.errors.find("1 individual renamed for a name already taken"), std::string::npos) << result.errors;
  EXPECT_NE(result.errors.find("2 names had blanks, tabs or a leading '%' replaced by '_'"), std::string::npos)
      << result.errors;
}

// The program itself, fed a bgzip-compressed VCF through a pipe, writes what it writes from the
// file by name; the first line alone differs, as it names the source.
TEST(ConvertVcfExecutable, PipedBgzipGivesWhatTheNamedFileGives) {
  TempDir dir;
  writeVariantFile(dir / "calls.vcf.gz", kCallsVcf, VcfEncoding::bgzip);
  writeFile(dir / "pops.txt", kPopulationMap);
  const std::string converter = OSTREL_CONVERT_EXECUTABLE;
  // With sh -c, the argument after the script becomes $0, so the converter's path reaches the
  // shell as a parameter, and the quotes keep it one word even with blanks in it. The status of a
  // pipeline is that of its last command, here the converter and not cat.
  const ProgramRun piped = runCommand(
      {"/bin/sh", "-c", "cat calls.vcf.gz | \"$0\" - --popmap pops.txt -o piped.txt", converter}, dir.path(), "");
  ASSERT_EQ(piped.exitStatus, 0) << piped.errors;
  const ProgramRun named =
      runCommand({converter, "calls.vcf.gz", "--popmap", "pops.txt", "-o", "named.txt"}, dir.path(), "");
  ASSERT_EQ(named.exitStatus, 0) << named.errors;
  // Both runs name the map by the same relative path, 'pops.txt', so the line about the population
  // map is equal too and dropping the first line is enough.
  EXPECT_EQ(afterFirstLine(readFile(dir / "piped.txt")), afterFirstLine(readFile(dir / "named.txt")));
  EXPECT_EQ(dataLines(readFile(dir / "piped.txt")).size(), 15u);
}

// A header may number its definitions with IDX and leave gaps (BCF files carry the numbers of
// the file they came from): --pass-only and a record without GT look the definitions up by number
// and must pass over the ones that do not exist, in text and in BCF alike.
TEST(ConvertVcf, HeaderWithGapsInItsIdxNumbersConverts) {
  const std::string header =
      "##fileformat=VCFv4.2\n"
      "##FILTER=<ID=PASS,Description=\"All filters passed\",IDX=0>\n"
      "##FILTER=<ID=q10,Description=\"Quality below 10\",IDX=4>\n"
      "##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\",IDX=2>\n"
      "##FORMAT=<ID=DP,Number=1,Type=Integer,Description=\"Read depth\",IDX=7>\n"
      "##contig=<ID=1>\n"
      "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\tS1\tS2\n";
  const std::string records =
      "1\t100\trs1\tA\tC\t.\tPASS\t.\tGT\t0/1\t1|1\n"
      "1\t200\trs2\tA\tC\t.\tq10\t.\tGT\t0/0\t0/1\n";
  for (const VcfEncoding encoding : {VcfEncoding::plain, VcfEncoding::bcf}) {
    SCOPED_TRACE(encodingLabel(encoding));
    TempDir dir;
    const fs::path input = dir / ("calls" + extension(encoding));
    writeVariantFile(input, header + records, encoding);
    const ProgramRun passOnly = convert({"--pass-only", input.string()});
    ASSERT_EQ(passOnly.exitStatus, 0) << passOnly.errors;
    EXPECT_EQ(dataLines(passOnly.console).size(), 2u);

    writeVariantFile(input, header + "1\t300\trs3\tA\tC\t.\tPASS\t.\tDP\t3\t4\n", encoding);
    const ProgramRun noGt = convert({input.string()});
    EXPECT_EQ(noGt.exitStatus, 1);
    EXPECT_NE(noGt.errors.find("record 1:300: no GT field in its FORMAT 'DP'; expected GT"), std::string::npos)
        << noGt.errors;
  }
}

// Writes a BCF of one record at 1:100 whose GT holds `values` as they stand, two per sample of
// S1 and S2: what a damaged file or another writer may hold and VCF text cannot say.
void writeBcfWithGtValues(const fs::path& path, const std::vector<std::int32_t>& values) {
  bcf_hdr_t* header = bcf_hdr_init("w");
  bcf_hdr_append(header, "##contig=<ID=1>");
  bcf_hdr_append(header, "##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">");
  bcf_hdr_add_sample(header, "S1");
  bcf_hdr_add_sample(header, "S2");
  ASSERT_EQ(bcf_hdr_sync(header), 0);
  bcf1_t* record = bcf_init();
  record->rid = 0;
  record->pos = 99;
  bcf_update_alleles_str(header, record, "A,C");
  std::vector<std::int32_t> gt = values;
  bcf_update_genotypes(header, record, gt.data(), static_cast<int>(gt.size()));
  htsFile* out = hts_open(path.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  ASSERT_EQ(bcf_hdr_write(out, header), 0);
  ASSERT_EQ(bcf_write(out, header, record), 0);
  hts_close(out);
  bcf_destroy(record);
  bcf_hdr_destroy(header);
}

// BCF may write a missing allele as its integer type's missing value: a missing call like './.',
// no line. A negative value that is neither is damage, refused (it once made the converter fill
// its memory with allele names).
TEST(ConvertVcf, BcfGtValuesOfMissingOrNoAllele) {
  TempDir dir;
  writeBcfWithGtValues(dir / "missing.bcf",
                       {bcf_gt_unphased(0), bcf_gt_unphased(1), bcf_int32_missing, bcf_int32_missing});
  const ProgramRun missing = convert({(dir / "missing.bcf").string()});
  ASSERT_EQ(missing.exitStatus, 0) << missing.errors;
  EXPECT_EQ(textLines(afterFirstLine(missing.console)).back(), "S1 pop1 1_100 0 1");
  EXPECT_NE(missing.errors.find("1 genotype missing, not written"), std::string::npos) << missing.errors;

  writeBcfWithGtValues(dir / "damaged.bcf", {bcf_gt_unphased(0), bcf_gt_unphased(1), -20, bcf_gt_unphased(0)});
  const ProgramRun damaged = convert({(dir / "damaged.bcf").string()});
  EXPECT_EQ(damaged.exitStatus, 1);
  EXPECT_EQ(damaged.errors, "ostrel-convert: " + (dir / "damaged.bcf").string() +
                                ": record 1:100: sample 'S2' has the GT value -20, which is no allele; the file is "
                                "damaged\n");
}

// An uncompressed BCF whose one record, at 1:100, holds a call 0/1 of each of `recordSamples`
// while its header names `headerSamples`: htslib writes no such file, so the header is edited.
void writeBcfWithOtherSamples(const fs::path& path, const std::vector<std::string>& recordSamples,
                              const std::vector<std::string>& headerSamples) {
  bcf_hdr_t* header = bcf_hdr_init("w");
  bcf_hdr_append(header, "##contig=<ID=1>");
  bcf_hdr_append(header, "##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">");
  for (const std::string& sample : recordSamples) bcf_hdr_add_sample(header, sample.c_str());
  ASSERT_EQ(bcf_hdr_sync(header), 0);
  bcf1_t* record = bcf_init();
  record->rid = 0;
  record->pos = 99;
  bcf_update_alleles_str(header, record, "A,C");
  std::vector<std::int32_t> gt;
  for (std::size_t k = 0; k < recordSamples.size(); ++k) {
    gt.push_back(bcf_gt_unphased(0));
    gt.push_back(bcf_gt_unphased(1));
  }
  bcf_update_genotypes(header, record, gt.data(), static_cast<int>(gt.size()));
  htsFile* out = hts_open(path.c_str(), "wbu");
  ASSERT_NE(out, nullptr);
  ASSERT_EQ(bcf_hdr_write(out, header), 0);
  ASSERT_EQ(bcf_write(out, header, record), 0);
  hts_close(out);
  bcf_destroy(record);
  bcf_hdr_destroy(header);

  // "BCF" 2 2, the header text's length (4 bytes, little-endian), the text, the records.
  std::string bytes = readFile(path);
  const auto joined = [](const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text += "\t" + name;
    return text + "\n";
  };
  const std::string from = "FORMAT" + joined(recordSamples);
  const std::size_t at = bytes.find(from);
  ASSERT_NE(at, std::string::npos);
  bytes.replace(at, from.size(), "FORMAT" + joined(headerSamples));
  std::uint32_t length = 0;
  for (int k = 3; k >= 0; --k)
    length = (length << 8) | static_cast<unsigned char>(bytes[5 + static_cast<std::size_t>(k)]);
  length = static_cast<std::uint32_t>(length + joined(headerSamples).size() - joined(recordSamples).size());
  for (std::size_t k = 0; k < 4; ++k) bytes[5 + k] = static_cast<char>((length >> (8 * k)) & 0xff);
  writeFile(path, bytes);
}

// A BCF record must hold one call per sample of the header. htslib reads the values of a record
// with fewer as if it held them all, past its own bytes, so the calls of the samples beyond
// changed with whatever the buffer held before (and ostrel and the converter read different
// calls from the same file); one with more is as damaged.
TEST(ConvertVcf, BcfRecordWithAnotherNumberOfSamplesIsRefused) {
  struct Case {
    const char* label;
    std::vector<std::string> recordSamples;
    std::vector<std::string> headerSamples;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"fewer", {"S1", "S2"}, {"S1", "S2", "S3", "S4"}, "holds the calls of 2 samples; expected 4"},
      {"more", {"S1", "S2", "S3"}, {"S1"}, "holds the calls of 3 samples; expected 1"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const fs::path input = dir / (std::string(c.label) + ".bcf");
    writeBcfWithOtherSamples(input, c.recordSamples, c.headerSamples);
    const ProgramRun result = convert({input.string()});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.console, "");
    EXPECT_EQ(result.errors, "ostrel-convert: " + input.string() + ": record 1:100: " + c.message +
                                 ", one per sample of the header; the file is damaged\n");
  }
  // The same file with the header it was written with is read.
  writeBcfWithOtherSamples(dir / "same.bcf", {"S1", "S2"}, {"S1", "S2"});
  const ProgramRun same = convert({(dir / "same.bcf").string()});
  ASSERT_EQ(same.exitStatus, 0) << same.errors;
  EXPECT_EQ(textLines(afterFirstLine(same.console)).back(), "S2 pop1 1_100 0 1");
}

// A malformed input or a population map that does not fit: the exit status, the whole message,
// nothing on standard output and no output file. {in} is the input's path, {map} the map's,
// {dir} their folder.
struct MalformedVcfCase {
  // Becomes the test's name, so it must be unique in the table and made of letters, digits and
  // underscores.
  std::string label;
  std::string content;  // written as it is, or through htslib when `encoding` is set
  std::optional<VcfEncoding> encoding;
  std::size_t cutBytes = 0;  // bytes cut from the end of the written file
  std::optional<std::string> populationMap;
  std::vector<std::string> options;
  // The table expects 2 for an unrecognized format, a population map that cannot be opened and an
  // option that does not suit the input, and 1 for its other cases, where the content is at fault.
  int status = 0;
  std::string message;

  // GoogleTest finds this function by argument-dependent lookup and prints the label for the
  // parameter; without it a struct like this is shown as raw bytes.
  friend void PrintTo(const MalformedVcfCase& c, std::ostream* os) { *os << c.label; }
};

class ConvertVcfMalformed : public ::testing::TestWithParam<MalformedVcfCase> {};

TEST_P(ConvertVcfMalformed, FailsWithItsMessageAndWritesNothing) {
  const MalformedVcfCase& test = GetParam();
  TempDir dir;
  const fs::path input = dir / "input.dat";
  // Text that breaks VCF itself has to be written as it is, since writeVariantFile throws where
  // htslib cannot read the text. An encoding suits cases whose text htslib accepts and whose fault
  // lies elsewhere: in the ploidy, the cut or the options.
  if (test.encoding) {
    writeVariantFile(input, test.content, *test.encoding);
  } else {
    writeFile(input, test.content);
  }
  // cutBytes must be smaller than the file, because the subtraction is unsigned and would wrap to
  // a huge size.
  if (test.cutBytes > 0) fs::resize_file(input, fs::file_size(input) - test.cutBytes);
  // The list of files that may exist after the run. 'out.txt' is passed with -o but never added
  // here, so a partial or empty output file fails the test.
  std::vector<std::string> expectedFiles{"input.dat"};
  std::vector<std::string> args{input.string(), "-o", (dir / "out.txt").string()};
  if (test.populationMap) {
    writeFile(dir / "pops.txt", *test.populationMap);
    expectedFiles.push_back("pops.txt");
    args.push_back("--popmap");
    args.push_back((dir / "pops.txt").string());
  }
  for (const std::string& option : test.options) args.push_back(replaceAll(option, "{dir}", dir.path().string()));

  const ProgramRun result = convert(args);
  EXPECT_EQ(result.exitStatus, test.status);
  std::string message = replaceAll(test.message, "{in}", input.string());
  message = replaceAll(replaceAll(message, "{map}", (dir / "pops.txt").string()), "{dir}", dir.path().string());
  // The whole of standard error is compared, so a failing run must print this one message and no
  // summary line or warning before it.
  EXPECT_EQ(result.errors, "ostrel-convert: " + message + "\n");
  EXPECT_EQ(result.console, "");
  EXPECT_EQ(dir.fileNames(), expectedFiles);
}

// Two samples make 11 columns: 8 fixed ones, FORMAT, S1 and S2. The column counts in the messages
// below follow from this.
const std::string kTwoSamples = kHeaderLines + "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\tS1\tS2\n";

// Builds a case of plain text behind the two-sample header, with exit status 1 and no map or
// options. The special cases below start from it and overwrite the fields that differ, some of
// them the whole content, and then leave the record or the message empty here.
MalformedVcfCase textCase(std::string label, std::string record, std::string message) {
  MalformedVcfCase test;
  test.label = std::move(label);
  test.content = kTwoSamples + record;
  test.status = 1;
  test.message = std::move(message);
  return test;
}

std::vector<MalformedVcfCase> malformedCases() {
  std::vector<MalformedVcfCase> cases{
      textCase("too_few_columns", "1\t100\t.\tA\tC\t.\t.\t.\tGT\t0/1\n",
               "{in}:8: record 1:100: 10 columns; expected 11: the 8 fixed columns, FORMAT, and one per sample of the "
               "header"),
      textCase("too_many_columns", "1\t100\t.\tA\tC\t.\t.\t.\tGT\t0/1\t0/0\t1/1\n",
               "{in}:8: record 1:100: 12 columns; expected 11: the 8 fixed columns, FORMAT, and one per sample of "
               "the header"),
      textCase("gt_not_a_call", "1\t100\t.\tA\tC\t.\t.\t.\tGT\t0/1\t0/x\n",
               "{in}:8: record 1:100: cannot be read: sample 'S2' has the GT '0/x'; expected allele indices or '.' "
               "separated by '/' or '|', such as 0/1"),
      textCase("three_alleles", "1\t100\t.\tA\tC\t.\t.\t.\tGT\t0/1\t0/1/1\n",
               "{in}:8: record 1:100: sample 'S2' has a call of 3 alleles ('0/1/1'); expected diploid calls such "
               "as 0/1, or ./. where there is none"),
      textCase("allele_beyond_the_alts", "1\t100\t.\tA\tC\t.\t.\t.\tGT\t0/2\t0/1\n",
               "{in}:8: record 1:100: sample 'S1' has allele 2 in its GT '0/2', but the record has 2 alleles; "
               "expected indices from 0 (REF) to 1 (the ALTs)"),
      textCase("no_gt_in_format", "1\t100\t.\tA\tC\t.\t.\t.\tDP\t3\t4\n",
               "{in}:8: record 1:100: no GT field in its FORMAT 'DP'; expected GT, the genotype of each sample"),
      textCase("pos_not_a_number", "1\tabc\t.\tA\tC\t.\t.\t.\tGT\t0/1\t0/1\n",
               "{in}:8: record 1:abc: POS 'abc' is not a whole number; expected the position"),
      textCase("star_in_id", "1\t100\ta*b\tA\tC\t.\t.\t.\tGT\t0/1\t0/1\n",
               "{in}:8: record 1:100: marker name 'a*b' contains a '*'; expected marker names without blanks, tabs "
               "or '*' (map these characters to '_' with --rename-markers)"),
      textCase("no_records", "", "{in}: no records after the header; expected at least one line of genotype calls"),
      // htslib reads empty FORMAT keys into GT values it then cannot give back (it ends the process).
      textCase("format_with_empty_keys", "1\t100\t.\tA\tC\t.\t.\t.\t:::GT\t0/1\t0/0\n",
               "{in}:8: record 1:100: its FORMAT ':::GT' has an empty key; expected keys such as GT or GT:DP"),
      // A carriage return inside a line is shown escaped, so the message keeps its one line.
      textCase("carriage_return_inside_pos", "1\t10\r.\t.\tA\tC\t.\t.\t.\tGT\t0/1\t0/0\n",
               "{in}:8: record 1:10\\r.: POS '10\\r.' is not a whole number; expected the position"),
  };
  MalformedVcfCase bcfPolyploid = textCase("three_alleles_in_bcf", "1\t100\t.\tA\tC\t.\t.\t.\tGT\t0/1\t0/1/1\n",
                                           "{in}: record 1:100: sample 'S2' has a call of 3 alleles ('0/1/1'); "
                                           "expected diploid calls such as 0/1, or ./. where there is none");
  bcfPolyploid.encoding = VcfEncoding::bcf;
  cases.push_back(bcfPolyploid);

  MalformedVcfCase noSamples = textCase("no_samples", "", "");
  noSamples.content = kHeaderLines + "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\n1\t100\t.\tA\tC\t.\t.\t.\n";
  noSamples.message =
      "{in}: no samples: the '#CHROM' line ends before any sample column; expected FORMAT and one column of "
      "genotypes per sample (a sites-only VCF has no genotypes to convert)";
  cases.push_back(noSamples);

  MalformedVcfCase noColumnLine = textCase("no_chrom_line", "", "");
  noColumnLine.content = kHeaderLines;
  noColumnLine.message =
      "{in}: its header cannot be read; expected '##' lines and then the '#CHROM' line of the columns";
  cases.push_back(noColumnLine);

  MalformedVcfCase cutInHeader = textCase("bgzip_cut_in_its_header", "", "");
  cutInHeader.content = kCallsVcf;
  cutInHeader.encoding = VcfEncoding::bgzip;
  cutInHeader.cutBytes = 200;
  cutInHeader.message = "{in}: the file is truncated or damaged (compressed data end early)";
  cases.push_back(cutInHeader);

  // bgzip's empty last block gone: every block read is whole, yet the file is not.
  MalformedVcfCase noEndBlock = cutInHeader;
  noEndBlock.label = "bgzip_without_its_end_of_file_block";
  noEndBlock.cutBytes = 28;
  noEndBlock.message = "{in}: the file is truncated or damaged (compressed data end early)";
  cases.push_back(noEndBlock);

  MalformedVcfCase binary = textCase("binary_file", "", "");
  binary.content = std::string(
      "\x7f"
      "ELF\x02\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x03\x00\x3e\x00",
      20);
  binary.status = 2;
  binary.message =
      "cannot tell the format of '{in}': htslib sees unknown data; expected GENEPOP, STRUCTURE, VCF or BCF";
  cases.push_back(binary);

  MalformedVcfCase textAsVcf = textCase("genepop_read_as_vcf", "", "");
  textAsVcf.content = "Cats\nfca8\nPop\nx, 0101\n";
  textAsVcf.options = {"--from", "vcf"};
  textAsVcf.message =
      "{in}: not VCF or BCF (htslib sees unknown text); expected a VCF file, plain or bgzip-compressed, or a BCF "
      "file";
  cases.push_back(textAsVcf);

  MalformedVcfCase vcfAsGenepop = textCase("vcf_read_as_genepop", "1\t100\t.\tA\tC\t.\t.\t.\tGT\t0/1\t0/1\n", "");
  vcfAsGenepop.encoding = VcfEncoding::bgzip;
  vcfAsGenepop.options = {"--from", "genepop"};
  vcfAsGenepop.message =
      "{in}: this is VCF (bgzip-compressed), not a GENEPOP text file; give --from vcf, or leave --from out";
  cases.push_back(vcfAsGenepop);

  const std::string oneRecord = "1\t100\t.\tA\tC\t.\t.\t.\tGT\t0/1\t0/1\n";
  MalformedVcfCase mapWithoutSamples = textCase("map_names_no_sample", oneRecord, "");
  mapWithoutSamples.populationMap = "s1 north\ns2 south\n";
  mapWithoutSamples.message =
      "{map}: none of the 2 samples of '{in}' is named in the population map; expected the samples' names as the "
      "VCF's header gives them (its first is 'S1')";
  cases.push_back(mapWithoutSamples);

  // A name from a damaged file is shown with its control characters escaped, on one line.
  MalformedVcfCase controlInName = textCase("control_characters_in_a_sample_name", "", "");
  controlInName.content = kHeaderLines + "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\tS\x01\x7f\n" +
                          "1\t100\t.\tA\tC\t.\t.\t.\tGT\t0/1\n";
  controlInName.populationMap = "s1 north\n";
  controlInName.message =
      "{map}: none of the 1 samples of '{in}' is named in the population map; expected the samples' names as the "
      "VCF's header gives them (its first is 'S\\x01\\x7f')";
  cases.push_back(controlInName);

  MalformedVcfCase mapLineOfThree = textCase("map_line_of_three_fields", oneRecord, "");
  mapLineOfThree.populationMap = "S1 north\nS2 south lake\n";
  mapLineOfThree.message =
      "{map}:2: the line 'S2 south lake' has 3 fields; expected two, 'sample population', separated by blanks or "
      "tabs";
  cases.push_back(mapLineOfThree);

  MalformedVcfCase mapAbsent = textCase("map_absent", oneRecord, "");
  mapAbsent.options = {"--popmap", "{dir}/absent.txt"};
  mapAbsent.status = 2;
  mapAbsent.message = "cannot read the population map '{dir}/absent.txt': No such file or directory";
  cases.push_back(mapAbsent);

  MalformedVcfCase structureOption = textCase("structure_option", oneRecord, "");
  structureOption.options = {"--one-row"};
  structureOption.status = 2;
  structureOption.message = "option '--one-row' is for STRUCTURE input, but '{in}' is read as VCF (detected)";
  cases.push_back(structureOption);
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Table, ConvertVcfMalformed, ::testing::ValuesIn(malformedCases()),
                         [](const ::testing::TestParamInfo<MalformedVcfCase>& test) { return test.param.label; });

// The data go to standard output only once the whole input is converted: a fault in a later
// record leaves standard output empty, so a program reading the pipe never gets half the data.
TEST(ConvertVcf, AnErrorAfterSomeRecordsWritesNothingToStandardOutput) {
  const ProgramRun result = convert(
      {"-"}, kTwoSamples + "1\t100\t.\tA\tC\t.\t.\t.\tGT\t0/1\t1/1\n" + "1\t200\t.\tA\tC\t.\t.\t.\tGT\t0/1\t1/1/1\n");
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.console, "");
  EXPECT_EQ(result.errors,
            "ostrel-convert: standard input:9: record 1:200: sample 'S2' has a call of 3 alleles ('1/1/1'); expected "
            "diploid calls such as 0/1, or ./. where there is none\n");
}

// Cut in the middle of its data, a bgzip file is named as truncated, not judged by the part of a
// record its last readable block holds; nothing is written.
TEST(ConvertVcf, BgzipCutInTheMiddleIsNamedAsTruncated) {
  TempDir dir;
  std::string vcf = kTwoSamples;
  // 6000 records of about 30 bytes make some 179 kB of text. A BGZF block holds at most 64 KiB, so
  // the file has at least three data blocks and can be cut with whole blocks before the cut.
  for (int position = 1; position <= 6000; ++position) {
    vcf += "1\t" + std::to_string(position) + "\t.\tA\tC\t.\t.\t.\tGT\t0/1\t1/1\n";
  }
  writeVariantFile(dir / "calls.vcf.gz", vcf, VcfEncoding::bgzip);
  // Multiplied before divided, as 2 / 3 alone is 0 in integers.
  fs::resize_file(dir / "calls.vcf.gz", fs::file_size(dir / "calls.vcf.gz") * 2 / 3);
  const ProgramRun result = convert({(dir / "calls.vcf.gz").string(), "-o", (dir / "out.txt").string()});
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.errors, "ostrel-convert: " + (dir / "calls.vcf.gz").string() +
                               ": the file is truncated or damaged (compressed data end early)\n");
  EXPECT_EQ(dir.fileNames(), std::vector<std::string>{"calls.vcf.gz"});
}

// A shared data set written as VCF (each marker a record, its alleles numbered in order of first
// appearance, REF the first) converts back to the same multiset of genotypes once each index is
// turned back into the allele it stands for.
class ConvertVcfRoundTrip : public ::testing::TestWithParam<std::string> {};

using GenotypeLine = std::tuple<std::string, std::string, std::string, std::string, std::string>;

TEST_P(ConvertVcfRoundTrip, GivesBackTheSameGenotypes) {
  const fs::path source = fs::path(OSTREL_SHARED_DIR) / "data" / GetParam();
  if (!fs::exists(source)) GTEST_SKIP() << "shared data absent: " << source;
  const GenotypeData data = *loadGenotypeData(std::fopen(source.c_str(), "r"));
  ASSERT_GT(data.nMarkers, 0);

  std::string vcf =
      "##fileformat=VCFv4.2\n##contig=<ID=1>\n"
      "##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">\n"
      "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT";
  std::string popmap;
  for (std::int32_t i = 1; i <= data.nIndividuals; ++i) {
    vcf += std::string("\t") + nameOf(data.individualNames, i);
    popmap += std::string(nameOf(data.individualNames, i)) + " " +
              nameOf(data.populationNames, data.popOf[static_cast<std::size_t>(i - 1)] + 1) + "\n";
  }
  vcf += '\n';
  for (std::int32_t m = 0; m < data.nMarkers; ++m) {
    // Sequences of one to n bases stand for the n alleles; the names come back through the index.
    std::string alts;
    for (std::int32_t a = 1; a < data.nalleles[static_cast<std::size_t>(m)]; ++a) {
      alts += (a > 1 ? "," : "") + std::string(static_cast<std::size_t>(a) + 1, 'A');
    }
    vcf += "1\t" + std::to_string(m + 1) + "\t" + nameOf(data.markerNames, m + 1) + "\tA\t" +
           (alts.empty() ? "." : alts) + "\t.\t.\t.\tGT";
    for (std::int32_t i = 0; i < data.nIndividuals; ++i) {
      const ostrel::Genotype genotype = genotypeAt(data, i, m);
      vcf += isTyped(data, i, m) ? "\t" + std::to_string(genotype.a) + "/" + std::to_string(genotype.b)
                                 : std::string("\t./.");
    }
    vcf += '\n';
  }
  TempDir dir;
  writeVariantFile(dir / "data.vcf.gz", vcf, VcfEncoding::bgzip);
  writeFile(dir / "pops.txt", popmap);
  const ProgramRun result = convert({(dir / "data.vcf.gz").string(), "--popmap", (dir / "pops.txt").string()});
  ASSERT_EQ(result.exitStatus, 0) << result.errors;

  std::vector<GenotypeLine> back;
  for (const DataLine& line : dataLines(result.console)) {
    const NameTable& alleles = data.alleleNames[static_cast<std::size_t>(find(data.markerNames, line.marker) - 1)];
    back.emplace_back(line.individual, line.population, line.marker, nameOf(alleles, std::stoi(line.first) + 1),
                      nameOf(alleles, std::stoi(line.second) + 1));
  }
  std::vector<GenotypeLine> original;
  for (const DataLine& line : dataLines(readFile(source))) {
    original.emplace_back(line.individual, line.population, line.marker, line.first, line.second);
  }
  std::sort(back.begin(), back.end());
  std::sort(original.begin(), original.end());
  EXPECT_EQ(back.size(), original.size());
  EXPECT_TRUE(back == original);
}

INSTANTIATE_TEST_SUITE_P(SharedData, ConvertVcfRoundTrip, ::testing::Values("nancycats.txt", "microbov.txt"),
                         [](const ::testing::TestParamInfo<std::string>& test) {
                           // A test name may not contain a dot, so the file's name is cut before
                           // its extension.
                           return test.param.substr(0, test.param.find('.'));
                         });

}  // namespace
}  // namespace ostrel::convert::testing
