// ostrel reading VCF, BCF and PLINK files itself: the report, the tables and
// the page of a direct run are those of `ostrel-convert FILE -o d.txt` followed
// by `ostrel d.txt`, byte for byte but for the data file's name and the clock;
// and every fault of the input ends the run with a message naming the file and
// the place, status 1, and nothing written.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "convert/vcf_fixture.h"
#include "support/program_run.h"
#include "support/test_files.h"

namespace ostrel::testing {
namespace {

namespace fs = std::filesystem;
using convert::testing::VcfEncoding;

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every file a run wrote below `dir`, by relative path, with the data file's
// name and the clock taken out.
std::map<std::string, std::string> outputsOf(const fs::path& dir, const std::string& dataName) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (!entry.is_regular_file()) continue;
    std::string text = slurp(entry.path());
    for (std::size_t at = text.find(dataName); at != std::string::npos; at = text.find(dataName, at)) {
      text.replace(at, dataName.size(), "DATA");
    }
    text = std::regex_replace(text, std::regex("\"wall_time_seconds\": [0-9.e+-]+"), "\"wall_time_seconds\": T");
    text = std::regex_replace(text, std::regex("wall time [0-9.]+ s"), "wall time T s");
    text = std::regex_replace(text, std::regex("\"start_time_utc\": \"[^\"]*\""), "\"start_time_utc\": S");
    text = std::regex_replace(text, std::regex("Started [0-9T:Z-]+"), "Started S");
    files[fs::relative(entry.path(), dir).string()] = text;
  }
  return files;
}

struct Outputs {
  ProgramRun run;
  std::map<std::string, std::string> files;
};

const std::vector<std::string> kRunOptions = {"-q", "-g", "1", "-r", "100", "--seed", "7", "-t", "2"};
// For the larger shared sets: one generation class, more threads.
const std::vector<std::string> kQuickRunOptions = {"-q", "-g", "0", "-r", "100", "--seed", "7", "-t", "4"};

// ostrel on `data` in a folder of its own, writing the report, the tables and the page.
Outputs runOstrel(const fs::path& dir, const std::string& data, const std::vector<std::string>& extra,
                  const std::vector<std::string>& runOptions) {
  fs::create_directories(dir / "out");
  std::vector<std::string> args = runOptions;
  args.insert(args.end(), {"-o", "out/report.txt", "--tables", "out/tables", "--html", "out/page.html"});
  args.insert(args.end(), extra.begin(), extra.end());
  args.push_back(data);
  Outputs outputs;
  outputs.run = runProgram(ostrelExecutable(), args, dir, "");
  outputs.files = outputsOf(dir / "out", data);
  return outputs;
}

// The direct run of `file` against the converter's file of it, with the same options shaping the data.
void expectDirectEqualsConverted(const fs::path& work, const std::string& file, const std::vector<std::string>& shaping,
                                 const std::vector<std::string>& runOptions = kRunOptions) {
  std::vector<std::string> convertArgs = {file, "-o", (work / "converted" / "d.txt").string()};
  convertArgs.insert(convertArgs.end(), shaping.begin(), shaping.end());
  fs::create_directories(work / "converted");
  const ProgramRun converted = runProgram(OSTREL_CONVERT_EXECUTABLE, convertArgs, work, "");
  ASSERT_EQ(converted.exitStatus, 0) << converted.errors;
  const Outputs viaText = runOstrel(work / "converted", "d.txt", {}, runOptions);
  ASSERT_EQ(viaText.run.exitStatus, 0) << viaText.run.errors;
  fs::create_directories(work / "direct");
  const Outputs direct = runOstrel(work / "direct", file, shaping, runOptions);
  ASSERT_EQ(direct.run.exitStatus, 0) << direct.run.errors;
  std::map<std::string, std::string> expected = viaText.files;
  ASSERT_EQ(direct.files.size(), expected.size());
  for (const auto& [name, text] : expected) {
    ASSERT_TRUE(direct.files.count(name)) << name;
    EXPECT_EQ(textLines(direct.files.at(name)), textLines(text)) << name << " differs for " << file;
  }
  // What was kept and left out, as the converter says it, with ostrel's name.
  std::string summary = converted.errors;
  summary = std::regex_replace(summary, std::regex("ostrel-convert: "), "ostrel: ");
  summary = std::regex_replace(summary, std::regex("to '[^']*d\\.txt'"), "to the analysis");
  EXPECT_EQ(direct.run.errors, summary);
}

// Every oddity the converter handles: missing and half-missing calls, multi-allelic
// records, phased calls of both orders, haploid and mixed records, a record without a
// diploid call, filtered records, an ID '.', a repeated ID, a sample named twice once
// blanks are gone... a VCF sample not in the map and a map name not in the VCF.
const char* const kOddCalls =
    "##fileformat=VCFv4.2\n##contig=<ID=1>\n##contig=<ID=X>\n"
    "##FILTER=<ID=q10,Description=\"low quality\">\n"
    "##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">\n"
    "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\ta1\ta2\ta3\tb1\tb2\tb3\tc1\tc2\tout1\n"
    "1\t100\trs1\tA\tG\t.\tPASS\t.\tGT\t0/0\t0/1\t1/1\t1/1\t./.\t0/1\t0/0\t1/1\t0/1\n"
    "1\t200\t.\tC\tT,G\t.\tPASS\t.\tGT\t0/2\t1/2\t2/2\t0/0\t0/.\t1/1\t2/0\t0/1\t1/1\n"
    "1\t300\trs3\tG\tA\t.\tq10\t.\tGT\t0/1\t0/0\t0/0\t1/1\t1/1\t0/1\t1/1\t0/0\t0/0\n"
    "1\t400\trs4\tT\tC\t.\t.\t.\tGT\t1|0\t0|1\t1|1\t0|0\t0|1\t1|0\t0|0\t1|1\t0|0\n"
    "X\t500\trs5\tA\tC\t.\tPASS\t.\tGT\t0\t1\t0\t1\t1\t0\t0\t1\t1\n"
    "X\t600\trs6\tA\tC\t.\tPASS\t.\tGT\t0/1\t1\t0/0\t1/1\t0\t0/1\t1/1\t0/0\t1\n"
    "1\t700\trs7\tA\tC\t.\tPASS\t.\tGT\t./.\t./.\t./.\t./.\t./.\t./.\t./.\t./.\t0/1\n"
    "1\t800\trs1\tA\tC,G,T\t.\tPASS\t.\tGT\t3/3\t0/1\t2/3\t1/0\t3/2\t0/0\t1/3\t2/2\t0/0\n"
    "1\t900\trs9\tA\tG\t.\tPASS\t.\tGT\t0/1\t1/1\t0/0\t0/0\t0/1\t1/1\t./.\t0/0\t1/1\n";

const char* const kOddMap = "a1 north\na2 north\na3 north\nb1 south\nb2 south\nb3 south\nc1 east\nc2 east\ngone east\n";

struct VcfCase {
  VcfEncoding encoding;
  bool passOnly;
};

std::ostream& operator<<(std::ostream& os, const VcfCase& c) {
  return os << convert::testing::encodingLabel(c.encoding) << (c.passOnly ? " --pass-only" : "");
}

class DirectVcf : public ::testing::TestWithParam<VcfCase> {};

TEST_P(DirectVcf, GivesTheReportTablesAndPageOfTheConvertedFile) {
  TempDir work;
  const std::string name = "calls" + convert::testing::extension(GetParam().encoding);
  convert::testing::writeVariantFile(work.path() / name, kOddCalls, GetParam().encoding);
  writeFile(work.path() / "pops.txt", kOddMap);
  std::vector<std::string> shaping = {"--popmap", (work.path() / "pops.txt").string()};
  if (GetParam().passOnly) shaping.push_back("--pass-only");
  expectDirectEqualsConverted(work.path(), (work.path() / name).string(), shaping);
}

INSTANTIATE_TEST_SUITE_P(Encodings, DirectVcf,
                         ::testing::Values(VcfCase{VcfEncoding::plain, false}, VcfCase{VcfEncoding::bgzip, true},
                                           VcfCase{VcfEncoding::bcf, false}, VcfCase{VcfEncoding::bcf, true}),
                         [](const ::testing::TestParamInfo<VcfCase>& test) {
                           return convert::testing::encodingLabel(test.param.encoding) +
                                  (test.param.passOnly ? "_pass_only" : "");
                         });

// ---- PLINK 1 binary sets, written byte by byte ----

// One code per sample and marker: 0 hom first allele, 1 missing, 2 het, 3 hom second.
struct PlinkSet {
  std::vector<std::string> fam;              // lines
  std::vector<std::string> bim;              // lines
  std::vector<std::vector<unsigned>> codes;  // per marker, per sample
};

std::string bedBytes(const PlinkSet& set) {
  std::string bytes = {'\x6c', '\x1b', '\x01'};
  for (const std::vector<unsigned>& marker : set.codes) {
    std::string row((marker.size() + 3) / 4, '\0');
    for (std::size_t s = 0; s < marker.size(); ++s) {
      row[s / 4] = static_cast<char>(static_cast<unsigned char>(row[s / 4]) | (marker[s] << (2 * (s % 4))));
    }
    bytes += row;
  }
  return bytes;
}

void writePlink(const fs::path& prefix, const PlinkSet& set, const std::string& bed) {
  std::string fam;
  for (const std::string& line : set.fam) fam += line + "\n";
  std::string bim;
  for (const std::string& line : set.bim) bim += line + "\n";
  writeFile(prefix.string() + ".fam", fam);
  writeFile(prefix.string() + ".bim", bim);
  writeFile(prefix.string() + ".bed", bed);
}

// Five samples in two families at four markers, one a '.' ID, one untyped, with
// missing calls and a sample (x9) whose padding bits sit in the last byte.
PlinkSet smallSet() {
  return {{"north n1 0 0 1 -9", "north n2 0 0 2 -9", "south s1 0 0 0 -9", "south s2 0 0 1 -9", "south x9 0 0 1 -9"},
          {"1\tm1\t0\t100\tG\tA", "1\t.\t0\t200\tC\tT", "2\tm3\t0\t300\tA\tG", "2\tm4\t0\t400\tT\tC"},
          {{0, 2, 3, 1, 2}, {3, 3, 2, 0, 1}, {1, 1, 1, 1, 1}, {2, 0, 0, 3, 3}}};
}

TEST(DirectPlink, GivesTheReportTablesAndPageOfTheConvertedFile) {
  for (const std::string popmap : {"fam", "map"}) {
    SCOPED_TRACE(popmap);
    TempDir work;
    writePlink(work.path() / "set", smallSet(), bedBytes(smallSet()));
    writeFile(work.path() / "pops.txt", "n1 lake\ns1 lake\nn2 sea\ns2 sea\nx9 sea\n");
    const std::string map = popmap == "fam" ? "fam" : (work.path() / "pops.txt").string();
    expectDirectEqualsConverted(work.path(), (work.path() / "set.bed").string(), {"--popmap", map});
  }
}

// The converter reads a .bed as it reads the VCF of the same calls: heterozygotes
// 0/1 and the .bim's second allele as 0.
TEST(DirectPlink, ConvertsToTheLinesOfTheSameCallsAsVcf) {
  TempDir work;
  writePlink(work.path() / "set", smallSet(), bedBytes(smallSet()));
  const ProgramRun run = runProgram(OSTREL_CONVERT_EXECUTABLE, {"set.bed", "--popmap", "fam"}, work.path(), "");
  ASSERT_EQ(run.exitStatus, 0) << run.errors;
  std::vector<std::string> lines;
  for (const std::string& line : textLines(run.console)) {
    if (!line.starts_with("%")) lines.push_back(line);
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"n1 north m1 1 1", "n2 north m1 0 1", "s1 south m1 0 0", "x9 south m1 0 1",
                                             "n1 north 1_200 0 0", "n2 north 1_200 0 0", "s1 south 1_200 0 1",
                                             "s2 south 1_200 1 1", "n1 north m4 0 1", "n2 north m4 1 1",
                                             "s1 south m4 1 1", "s2 south m4 0 0", "x9 south m4 0 0"}));
  EXPECT_NE(run.errors.find("populations from the .fam's family IDs: 5 samples in 2 populations"), std::string::npos)
      << run.errors;
  EXPECT_NE(run.errors.find("1 record has no typed diploid genotype"), std::string::npos) << run.errors;
}

struct BadPlink {
  std::string name;
  PlinkSet set;
  std::string bed;  // empty: the set's own bytes
  std::vector<std::string> options;
  std::string message;  // after "ostrel: "
  int status = 1;
};

std::ostream& operator<<(std::ostream& os, const BadPlink& c) { return os << c.name; }

std::vector<BadPlink> badPlinkCases() {
  const PlinkSet good = smallSet();
  const std::string bytes = bedBytes(good);
  PlinkSet shortBim = good;
  shortBim.bim.pop_back();
  PlinkSet twice = good;
  twice.fam[3] = "south n2 0 0 1 -9";
  PlinkSet fiveFields = good;
  fiveFields.bim[2] = "2\tm3\t300\tA\tG";
  PlinkSet star = good;
  star.bim[0] = "1\tm*1\t0\t100\tG\tA";
  return {
      {"Truncated",
       good,
       bytes.substr(0, bytes.size() - 1),
       {"--popmap", "fam"},
       "set.bed: byte 10: the file ends within marker 4 ('m4'), truncated; expected 11 bytes: 3 + 4 markers of "
       "'set.bim' x 2 bytes for the 5 samples of 'set.fam'"},
      {"BimShorterThanTheBed",
       shortBim,
       bytes,
       {"--popmap", "fam"},
       "set.bed: byte 9: 2 bytes beyond the last marker; expected 9 bytes: 3 + 3 markers of 'set.bim' x 2 bytes for "
       "the 5 samples of 'set.fam' (does the .bim have fewer lines than the .bed holds markers?)"},
      {"NoMagic",
       good,
       "BED" + bytes.substr(3),
       {"--popmap", "fam"},
       "set.bed: byte 0: not a PLINK 1 .bed file; expected the magic bytes 6c 1b"},
      {"IndividualMajor",
       good,
       std::string("\x6c\x1b\x00", 3) + bytes.substr(3),
       {"--popmap", "fam"},
       "set.bed: byte 2: individual-major layout; expected 01 (SNP-major), as PLINK 1.9 and later write it"},
      {"SampleTwiceInTheFam",
       twice,
       bytes,
       {"--popmap", "fam"},
       "set.fam:4: sample 'n2' is named a second time (first at line 2); expected each individual ID once"},
      {"BimLineOfFiveFields",
       fiveFields,
       bytes,
       {"--popmap", "fam"},
       "set.bim:3: 5 fields; expected 6: chromosome, marker ID, genetic distance, position, first allele, second "
       "allele"},
      {"StarInAMarkerName",
       star,
       bytes,
       {"--popmap", "fam"},
       "set.bim:1: marker name 'm*1' contains a '*'; expected marker names without '*' (map it to '_' with "
       "--rename-markers)"},
      {"NoSampleInTheMap",
       good,
       bytes,
       {"--popmap", "pops.txt"},
       "pops.txt: none of the 5 samples of 'set.fam' is named in the population map; expected the individual IDs of "
       "the .fam's second column (its first is 'n1')"},
      {"PassOnly",
       good,
       bytes,
       {"--pass-only"},
       "option '--pass-only' is for VCF input; a PLINK .bed has no FILTER",
       2},
  };
}

class DirectPlinkBadInput : public ::testing::TestWithParam<BadPlink> {};

TEST_P(DirectPlinkBadInput, EndsWithTheMessageAndWritesNothing) {
  const BadPlink& c = GetParam();
  TempDir work;
  writePlink(work.path() / "set", c.set, c.bed);
  writeFile(work.path() / "pops.txt", "z1 lake\n");
  const auto before = folderSnapshot(work.path());
  std::vector<std::string> args = c.options;
  args.insert(args.end(), {"-q", "-o", "report.txt", "--tables", "tables", "--html", "page.html", "set.bed"});
  const ProgramRun run = runProgram(ostrelExecutable(), args, work.path(), "");
  EXPECT_EQ(run.exitStatus, c.status);
  EXPECT_EQ(run.errors, "ostrel: " + c.message + "\n");
  EXPECT_EQ(folderSnapshot(work.path()), before);
  // The converter, reading with the same code, says the same.
  const ProgramRun converted = runProgram(
      OSTREL_CONVERT_EXECUTABLE, {"set.bed", c.options[0], c.options.size() > 1 ? c.options[1] : "fam", "-o", "d.txt"},
      work.path(), "");
  if (c.status == 1) {
    EXPECT_EQ(converted.exitStatus, 1);
    EXPECT_EQ(converted.errors, "ostrel-convert: " + c.message + "\n");
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, DirectPlinkBadInput, ::testing::ValuesIn(badPlinkCases()),
                         [](const ::testing::TestParamInfo<BadPlink>& test) { return test.param.name; });

// Under a limit of 4 GB of address space (ulimit -v) a PLINK set whose .fam and .bim imply
// 150,000 individuals at 150,000 markers (a sparse .bed of the right size) is refused before its
// genotypes are read, with the counts: two bits a genotype, packed and then in rows, is 11 GB.
TEST(DirectPlinkSize, ASetBeyondTheLimitIsRefusedBeforeItsGenotypesAreRead) {
#ifdef OSTREL_SANITIZED
  GTEST_SKIP() << "the sanitizers reserve more address space than the limit allows";
#endif
  TempDir work;
  constexpr int kCount = 150000;
  std::string fam;
  std::string bim;
  for (int k = 0; k < kCount; ++k) {
    const std::string number = std::to_string(k);
    fam.append("p").append(std::to_string(k % 2)).append(" i").append(number).append(" 0 0 0 -9\n");
    bim.append("1 m").append(number).append(" 0 ").append(std::to_string(k + 1)).append(" A G\n");
  }
  writeFile(work.path() / "big.fam", fam);
  writeFile(work.path() / "big.bim", bim);
  {
    std::ofstream bed(work.path() / "big.bed", std::ios::binary);
    bed.write("\x6c\x1b\x01", 3);
  }
  fs::resize_file(work.path() / "big.bed", 3 + std::uintmax_t{kCount} * (kCount / 4));
  // The folder's names and sizes: its .bed is far too large to hold as a snapshot.
  const auto listing = [&] {
    std::map<std::string, std::uintmax_t> files;
    for (const auto& entry : fs::directory_iterator(work.path())) files[entry.path().filename()] = entry.file_size();
    return files;
  };
  const auto before = listing();
  const ProgramRun run =
      runCommand({"sh", "-c", "ulimit -v 4000000 && exec \"$0\" -q --popmap fam -o r.txt big.bed", ostrelExecutable()},
                 work.path(), "", 120);
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.errors.rfind("ostrel: the data in 'big.bed' would need about 11 GB of memory, more than the 4.1 GB", 0),
            0u)
      << run.errors;
  EXPECT_NE(run.errors.find("150,000 individuals in 2 populations at 150,000 markers with 300,000 alleles"),
            std::string::npos)
      << run.errors;
  EXPECT_EQ(listing(), before);
}

// A map sample missing in the file and a file sample missing in the map: the
// run goes on with the samples of both, and says so as the converter does.
TEST(DirectVcfMap, SamplesOfOnlyTheMapOrOnlyTheFileAreNamedInTheSummary) {
  TempDir work;
  convert::testing::writeVariantFile(work.path() / "calls.vcf", kOddCalls, VcfEncoding::plain);
  writeFile(work.path() / "pops.txt", kOddMap);
  const ProgramRun run =
      runProgram(ostrelExecutable(), {"-q", "-o", "report.txt", "--popmap", "pops.txt", "calls.vcf"}, work.path(), "");
  ASSERT_EQ(run.exitStatus, 0) << run.errors;
  EXPECT_NE(run.errors.find("8 samples in 3 populations; 1 sample of the VCF not in the map, left out (the first is "
                            "'out1')"),
            std::string::npos)
      << run.errors;
  EXPECT_NE(run.errors.find("warning: 1 name of the population map is not a sample of the VCF: 'gone'"),
            std::string::npos)
      << run.errors;
}

TEST(DirectReadingOptions, ShapingOptionsOnTextDataAreAUsageError) {
  TempDir work;
  writeFile(work.path() / "d.txt", "a1 north L1 1 2\nb1 south L1 2 2\n");
  const ProgramRun run = runProgram(ostrelExecutable(), {"-q", "--popmap", "pops.txt", "d.txt"}, work.path(), "");
  EXPECT_EQ(run.exitStatus, 2);
  EXPECT_EQ(run.errors,
            "ostrel: --popmap, --pass-only and --rename-markers are for VCF, BCF or PLINK data; 'd.txt' is read as "
            "ostrel's text format\n");
  TempDir vcf;
  convert::testing::writeVariantFile(vcf.path() / "calls.vcf", kOddCalls, VcfEncoding::plain);
  const ProgramRun fam = runProgram(ostrelExecutable(), {"-q", "--popmap", "fam", "calls.vcf"}, vcf.path(), "");
  EXPECT_EQ(fam.exitStatus, 2);
  EXPECT_EQ(fam.errors,
            "ostrel: '--popmap fam' takes the populations from a PLINK .fam file; 'calls.vcf' is VCF or BCF: give a "
            "population map\n");
}

// ---- The shared SNP sets ----

struct SharedCase {
  std::string name;
  std::string vcf;      // below the shared data folder
  std::string popmap;   // likewise
  bool viaBed = false;  // read the .bed plink2 makes of its biallelic records
};

std::ostream& operator<<(std::ostream& os, const SharedCase& c) { return os << c.name; }

class DirectShared : public ::testing::TestWithParam<SharedCase> {};

TEST_P(DirectShared, GivesTheReportTablesAndPageOfTheConvertedFile) {
  const fs::path shared = sharedDataDir();
  if (shared.empty()) GTEST_SKIP() << "shared data absent";
  const SharedCase& c = GetParam();
  TempDir work;
  std::string file = (shared / c.vcf).string();
  if (c.viaBed) {
    if (!fs::exists("/usr/bin/plink2")) GTEST_SKIP() << "plink2 absent (tools/install-deps.sh installs it)";
    const ProgramRun made = runProgram(
        "/usr/bin/plink2", {"--vcf", file, "--make-bed", "--max-alleles", "2", "--out", "set"}, work.path(), "");
    ASSERT_EQ(made.exitStatus, 0) << made.console << made.errors;
    file = (work.path() / "set.bed").string();
  }
  expectDirectEqualsConverted(work.path(), file, {"--popmap", (shared / c.popmap).string()}, kQuickRunOptions);
}

INSTANTIATE_TEST_SUITE_P(
    Sets, DirectShared,
    ::testing::Values(SharedCase{"dicaeum", "vcf/dicaeum-rad-60/dicaeum_filtered85_unlinked.vcf.gz",
                                 "vcf/dicaeum-rad-60/popmap.txt"},
                      SharedCase{"kg1000_superpopulations_bed", "vcf/kg1000-p3-chr1-2504/kg1000_p3_chr1_11.7Mb.vcf.gz",
                                 "vcf/kg1000-p3-chr1-2504/popmap_superpop.txt", true},
                      SharedCase{"kg1000_superpopulations", "vcf/kg1000-p3-chr1-2504/kg1000_p3_chr1_11.7Mb.vcf.gz",
                                 "vcf/kg1000-p3-chr1-2504/popmap_superpop.txt"}),
    [](const ::testing::TestParamInfo<SharedCase>& test) { return test.param.name; });

}  // namespace
}  // namespace ostrel::testing
