// The Snakemake workflow run as a user runs it: snakemake with workflow/Snakefile
// and a configuration in the user's own folder. Snakemake removes a rule's
// outputs before the rule runs, so a configuration whose outputs are, hold or
// lie inside an input or each other must be refused before any rule runs, with
// every file of the folder as it was. The example configuration must run as
// the README shows it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "support/data_lines.h"
#include "support/program_run.h"
#include "support/test_files.h"

namespace ostrel::testing {
namespace {

namespace fs = std::filesystem;

fs::path projectDir() { return testSourceDir().parent_path(); }
fs::path snakefile() { return projectDir() / "workflow" / "Snakefile"; }

bool haveSnakemake() {
  TempDir work;
  return runCommand({"snakemake", "--version"}, work.path(), "").exitStatus == 0;
}

// The folder as the user sees it: Snakemake's own bookkeeping (.snakemake/) left out.
std::map<std::string, std::string> userFiles(const fs::path& folder) {
  std::map<std::string, std::string> files = folderSnapshot(folder);
  for (auto at = files.begin(); at != files.end();) {
    at = at->first.rfind(".snakemake", 0) == 0 ? files.erase(at) : std::next(at);
  }
  return files;
}

// A configuration: the answers of a small run, then `outputs` (data, report, tables, page, parts).
std::string configuration(const std::string& outputs, const std::string& comment = "workflow") {
  return "ostrel: '" + ostrelExecutable() +
         "'\n"
         "generations: 0\nreplications: 100\nalpha: 0.05\ncomment: '" +
         comment +
         "'\n"
         "list_data: false\nseed: 23\nshards: 2\nthreads_per_shard: 1\n" +
         outputs;
}

ProgramRun runWorkflow(const fs::path& folder, const std::string& configName = "config.yaml") {
  return runCommand({"snakemake", "-s", snakefile().string(), "--cores", "2", "--configfile", configName, "--quiet"},
                    folder, "");
}

void sampleData(const fs::path& path) {
  fs::create_directories(path.parent_path());
  fs::copy_file(projectDir() / "examples" / "sample.txt", path);
}

struct HostileConfiguration {
  const char* name;
  const char* data;     // where the sample data lie, relative to the folder
  const char* outputs;  // the configuration's data and output lines
  const char* message;  // what the refusal says
};

void PrintTo(const HostileConfiguration& row, std::ostream* out) { *out << row.name; }

class WorkflowRefuses : public ::testing::TestWithParam<HostileConfiguration> {};

TEST_P(WorkflowRefuses, BeforeAnyRuleRunsAndTouchesNothing) {
  if (!haveSnakemake()) GTEST_SKIP() << "no snakemake";
  const HostileConfiguration& row = GetParam();
  TempDir work;
  sampleData(work / row.data);
  writeFile(work / "notes.txt", "my own notes\n");
  fs::create_directory(work / "results");
  writeFile(work / "results" / "1.part", "a part of an earlier run\n");
  fs::create_symlink("d.txt", work / "link.txt");
  if (fs::exists(work / "d.txt")) fs::create_hard_link(work / "d.txt", work / "hard.txt");
  writeFile(work / "config.yaml", configuration(row.outputs));
  const auto before = userFiles(work.path());
  const ProgramRun flow = runWorkflow(work.path());
  EXPECT_NE(flow.exitStatus, 0);
  EXPECT_NE((flow.console + flow.errors).find(row.message), std::string::npos) << flow.console << flow.errors;
  EXPECT_EQ(userFiles(work.path()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Configurations, WorkflowRefuses,
    ::testing::Values(
        HostileConfiguration{"PageIsTheData", "d.txt", "data: d.txt\nreport: r.txt\npage: d.txt\nparts: p\n",
                             "page: 'd.txt' is the data file 'd.txt'"},
        HostileConfiguration{"ReportIsTheData", "d.txt", "data: d.txt\nreport: d.txt\nparts: p\n",
                             "report: 'd.txt' is the data file 'd.txt'"},
        HostileConfiguration{"ReportIsALinkToTheData", "d.txt", "data: d.txt\nreport: link.txt\nparts: p\n",
                             "report: 'link.txt' is the data file 'd.txt'"},
        HostileConfiguration{"ReportIsAHardLinkOfTheData", "d.txt", "data: d.txt\nreport: hard.txt\nparts: p\n",
                             "report: 'hard.txt' is the data file 'd.txt'"},
        HostileConfiguration{"ReportIsTheDataSpelledAnotherWay", "d.txt",
                             "data: d.txt\nreport: results/../d.txt\nparts: p\n",
                             "report: 'results/../d.txt' is the data file 'd.txt'"},
        HostileConfiguration{"TablesHoldTheData", "dd/sample.txt",
                             "data: dd/sample.txt\nreport: r.txt\ntables: dd\nparts: p\n",
                             "tables: 'dd' holds the data file 'dd/sample.txt'"},
        HostileConfiguration{"TablesHoldTheParts", "d.txt",
                             "data: d.txt\nreport: r.txt\ntables: results\nparts: results\n",
                             "tables: 'results' is parts: 'results'"},
        HostileConfiguration{"TablesHoldThePartsFolder", "d.txt",
                             "data: d.txt\nreport: r.txt\ntables: results\nparts: results/parts\n",
                             "tables: 'results' holds parts: 'results/parts'"},
        HostileConfiguration{"TablesAreTheWorkingFolder", "d.txt",
                             "data: d.txt\nreport: r.txt\ntables: '.'\nparts: p\n",
                             "tables: '.' holds the data file 'd.txt'"},
        HostileConfiguration{"ATableIsTheReport", "d.txt", "data: d.txt\nreport: t/power.tsv\ntables: t\nparts: p\n",
                             "report: 't/power.tsv' lies inside tables: 't'"},
        HostileConfiguration{"PageIsTheReport", "d.txt", "data: d.txt\nreport: r.txt\npage: ./r.txt\nparts: p\n",
                             "report: 'r.txt' is page: './r.txt'"},
        HostileConfiguration{"PartsAreTheRoot", "d.txt", "data: d.txt\nreport: r.txt\nparts: /\n",
                             "parts: '/' holds the data file 'd.txt'"},
        HostileConfiguration{"PartsHoldTheData", "d.txt", "data: d.txt\nreport: r.txt\nparts: .\n",
                             "parts: '.' holds the data file 'd.txt'"},
        HostileConfiguration{"APathWithBraces", "d.txt", "data: d.txt\nreport: 'r{x}.txt'\nparts: p\n",
                             "'report' must not hold '{' or '}'"},
        // With a VCF to convert, the data file is an output: it may not be the VCF it is made from.
        HostileConfiguration{"DataIsTheVcfToConvert", "d.txt",
                             "vcf: d.txt\nostrel_convert: ostrel-convert\ndata: d.txt\nreport: r.txt\nparts: p\n",
                             "data file: 'd.txt' is the VCF 'd.txt'"},
        HostileConfiguration{"PruneWithoutAVcf", "d.txt", "data: d.txt\nprune: true\nreport: r.txt\nparts: p\n",
                             "'popmap' and 'prune' belong to a VCF or BCF to convert: give 'vcf' too"}),
    [](const ::testing::TestParamInfo<HostileConfiguration>& test) { return test.param.name; });

// The tables folder is declared by its files: the workflow's list must be what ostrel writes there.
TEST(Workflow, DeclaresEveryFileOfTheTablesFolderAndNoFolder) {
  const std::string text = readFile(snakefile());
  EXPECT_EQ(text.find("directory("), std::string::npos);
  std::smatch listed;
  ASSERT_TRUE(std::regex_search(text, listed, std::regex("TABLE_FILES = \\[([^\\]]*)\\]")));
  std::vector<std::string> declared;
  const std::string names = listed[1].str();
  const std::regex quotedName("\"([^\"]+)\"");
  for (std::sregex_iterator at(names.begin(), names.end(), quotedName), end; at != end; ++at) {
    declared.push_back((*at)[1].str());
  }
  std::sort(declared.begin(), declared.end());
  TempDir work;
  sampleData(work / "d.txt");
  const ProgramRun run =
      runProgram(ostrelExecutable(), {"-q", "--tables", "t", "-o", "r.txt", "d.txt"}, work.path(), "");
  ASSERT_EQ(run.exitStatus, 0) << run.errors;
  EXPECT_EQ(fileNamesIn(work / "t"), declared);
}

// The README's command from the project folder with the example configuration, here in a copy
// of the project's layout; a comment with braces reaches the report as it stands.
TEST(Workflow, TheExampleConfigurationRunsAsTheReadmeShows) {
#ifdef OSTREL_SANITIZED
  GTEST_SKIP() << "release only: many replications are too slow without optimisation";
#endif
  if (!haveSnakemake()) GTEST_SKIP() << "no snakemake";
  TempDir work;
  sampleData(work / "examples" / "sample.txt");
  fs::create_directories(work / "build" / "app");
  fs::create_symlink(ostrelExecutable(), work / "build" / "app" / "ostrel");
  fs::create_directory(work / "workflow");
  std::string config = readFile(projectDir() / "workflow" / "config.yaml");
  config = std::regex_replace(config, std::regex("\ncomment: [^\n]*"), "\ncomment: 'lakes {north} and ${south}'");
  writeFile(work / "workflow" / "config.yaml", config);
  const ProgramRun flow = runWorkflow(work.path(), "workflow/config.yaml");
  ASSERT_EQ(flow.exitStatus, 0) << flow.console << flow.errors;
  const std::string report = readFile(work / "results" / "sample.report.txt");
  EXPECT_NE(report.find("lakes {north} and ${south}"), std::string::npos) << report.substr(0, 200);
  EXPECT_TRUE(fs::exists(work / "results" / "sample.html"));
  EXPECT_TRUE(fs::exists(work / "results" / "tables" / "power.tsv"));
  EXPECT_EQ(fileNamesIn(work / "results" / "parts"),
            (std::vector<std::string>{"1.part", "2.part", "3.part", "4.part"}));
}

// The optional steps before the run: a VCF pruned of linked SNPs by bcftools, then converted
// into the data file. Twelve SNPs 1 kb apart in 30 samples of two populations, each second one
// a copy of the one before it: pruning keeps at most one of each pair, and the run reads what is
// left.
TEST(Workflow, PrunesAndConvertsAVcfBeforeTheRun) {
  if (!haveSnakemake()) GTEST_SKIP() << "no snakemake";
  TempDir probe;
  if (runCommand({"bcftools", "--version"}, probe.path(), "").exitStatus != 0) GTEST_SKIP() << "no bcftools";
  TempDir work;
  std::string vcf =
      "##fileformat=VCFv4.2\n##contig=<ID=1,length=100000>\n"
      "##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">\n"
      "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT";
  std::string popmap;
  for (int s = 1; s <= 30; ++s) {
    vcf += "\ts";
    vcf += std::to_string(s);
    popmap += 's';
    popmap += std::to_string(s);
    popmap += s <= 15 ? " north\n" : " south\n";
  }
  vcf += '\n';
  std::uint64_t state = 99;
  std::vector<int> alleles(60);
  for (int snp = 0; snp < 12; ++snp) {
    if (snp % 2 == 0) {
      for (int& allele : alleles) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        allele = static_cast<int>((state >> 33) % 2);
      }
    }
    vcf += "1\t" + std::to_string(1000 * (snp + 1)) + "\tsnp" + std::to_string(snp + 1) + "\tA\tG\t.\t.\t.\tGT";
    for (std::size_t k = 0; k < alleles.size(); k += 2) {
      vcf += '\t';
      vcf += static_cast<char>('0' + alleles[k]);
      vcf += '/';
      vcf += static_cast<char>('0' + alleles[k + 1]);
    }
    vcf += '\n';
  }
  writeFile(work / "calls.vcf", vcf);
  writeFile(work / "popmap.txt", popmap);
  writeFile(work / "config.yaml",
            configuration("vcf: calls.vcf\npopmap: popmap.txt\nprune: true\nostrel_convert: '" + convertExecutable() +
                          "'\ndata: data/calls.txt\nreport: r.txt\nparts: p\n"));
  const ProgramRun flow = runWorkflow(work.path());
  ASSERT_EQ(flow.exitStatus, 0) << flow.console << flow.errors;
  EXPECT_TRUE(fs::exists(work / "data" / "calls.txt.pruned.vcf.gz"));
  const std::string data = readFile(work / "data" / "calls.txt");
  std::set<std::string> markers;
  for (const DataLine& line : dataLines(data)) markers.insert(line.marker);
  // One of each copied pair at most; a random SNP may go too, by chance correlated with a neighbour.
  EXPECT_LE(markers.size(), 6u) << data.substr(0, 400);
  EXPECT_GE(markers.size(), 4u) << data.substr(0, 400);
  const std::string summary = "data for 30 individuals and " + std::to_string(markers.size()) + " polymorphisms";
  EXPECT_NE(readFile(work / "r.txt").find(summary), std::string::npos) << summary;
}

}  // namespace
}  // namespace ostrel::testing
