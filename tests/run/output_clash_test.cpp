// No file a batch run writes may be its data file or another file it writes:
// every clash is a usage error (exit 2) found before anything is read or
// written, named by both roles, and leaves every file as it was. Files are
// compared by what they are, not by how they are spelled: a symbolic link, a
// hard link, "sub/../" and the files of the tables folder all count.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/program_run.h"

namespace ostrel::testing {
namespace {

namespace fs = std::filesystem;

// The sample sits in the folder of an end-to-end case. The tests copy it into their own folder,
// and some read the original again afterwards as the reference for a data file that must not
// change.
fs::path sampleData() { return testSourceDir() / "e2e" / "cases" / "data_sample_listing" / "sample.txt"; }

// One row is a whole scenario. The members are filled by position, so their order must match the
// rows below. The paths in the arguments and messages are relative to the test's own folder, in
// which the program is started.
struct ClashRow {
  // GoogleTest also makes the test's name from this, so it must be unique among the rows and hold
  // only letters, digits or underscores.
  const char* name;
  // It may be nullptr when d.txt alone is enough.
  std::function<void(const fs::path&)> setUp;  // beside d.txt, the sample data
  std::vector<std::string> arguments;
  // It has no line end here; the test adds that and the second line, which is the same for every
  // row.
  const char* message;  // the first line on standard error
};

// GoogleTest finds this by the type of its argument, so it must stay in the namespace of ClashRow.
// Without it a failing row would be shown as the bytes of the struct.
void PrintTo(const ClashRow& row, std::ostream* out) { *out << row.name; }

// The fixture only carries the row type; each test makes its own folder in its body, so no row
// sees the files of another.
class OutputClash : public ::testing::TestWithParam<ClashRow> {};

// The folder is photographed between the set-up and the run, so the row's own renames and links
// belong to the state that must survive. The program runs once, and its status, both output
// streams and the folder are all compared in full.
TEST_P(OutputClash, IsAUsageErrorAndEveryFileStaysAsItWas) {
  const ClashRow& row = GetParam();
  TempDir work;
  fs::copy_file(sampleData(), work / "d.txt");
  // An empty std::function is false here; calling it would throw std::bad_function_call.
  if (row.setUp) row.setUp(work.path());
  const auto before = folderSnapshot(work.path());
  const ProgramRun run = runProgram(ostrelExecutable(), row.arguments, work.path(), "");
  EXPECT_EQ(run.exitStatus, 2);
  EXPECT_EQ(run.console, "");
  // The whole of standard error is compared and not searched, so a second clash message or a
  // warning about a missing file would fail the row too.
  EXPECT_EQ(run.errors, std::string(row.message) + "\nostrel: see 'ostrel --help' for the options\n");
  EXPECT_EQ(folderSnapshot(work.path()), before);
}

// After this there is no d.txt any more, so a row that uses it must name the data by the new name
// in its arguments.
void renameData(const fs::path& work, const std::string& name) { fs::rename(work / "d.txt", work / name); }

// Several rows name inputs that their set-up never makes, such as d.vcf, set.bed and q.part. The
// clash must still be the error reported, which shows that it is found before those files are
// opened. The names in the messages are spelled as on the command line: './r.txt' stays './r.txt'
// although the report was given as 'r.txt'.
INSTANTIATE_TEST_SUITE_P(
    Rows, OutputClash,
    ::testing::Values(
        ClashRow{
            "PageIsTheData", nullptr, {"-q", "--html", "d.txt", "d.txt"}, "ostrel: --html 'd.txt' is the data file"},
        ClashRow{"ReportIsTheData", nullptr, {"-o", "d.txt", "d.txt"}, "ostrel: --output 'd.txt' is the data file"},
        ClashRow{"PageIsThePopulationOrder",
                 [](const fs::path& work) { writeFile(work / "order.txt", "north\n"); },
                 {"--html", "order.txt", "--population-order", "order.txt", "d.txt"},
                 "ostrel: --html 'order.txt' is the population order file"},
        ClashRow{"ReportIsThePopulationMap",
                 [](const fs::path& work) { writeFile(work / "map.txt", "s1 north\n"); },
                 {"-o", "map.txt", "--popmap", "map.txt", "d.vcf"},
                 "ostrel: --output 'map.txt' is the population map"},
        ClashRow{"PageIsTheFamOfTheData",
                 [](const fs::path& work) { writeFile(work / "set.fam", "f s1 0 0 0 -9\n"); },
                 {"--html", "set.fam", "--popmap", "fam", "set.bed"},
                 "ostrel: --html 'set.fam' is the fam file of the data"},
        ClashRow{"PageIsTheNewReport",
                 nullptr,
                 {"-o", "r.txt", "--html", "r.txt", "d.txt"},
                 "ostrel: --html 'r.txt' is the report file of --output"},
        ClashRow{"PageIsTheOldReport",
                 [](const fs::path& work) { writeFile(work / "r.txt", "an earlier report\n"); },
                 {"-o", "r.txt", "--html", "./r.txt", "d.txt"},
                 "ostrel: --html './r.txt' is the report file of --output"},
        ClashRow{"TableIsTheData",
                 [](const fs::path& work) { renameData(work, "power.tsv"); },
                 {"--tables", ".", "power.tsv"},
                 "ostrel: --tables '.' (its file './power.tsv') is the data file"},
        ClashRow{"RunRecordIsTheData",
                 [](const fs::path& work) {
                   // The data take the name the run gives its own record in the tables folder. The
                   // folder is given as 'D/', yet the message must say 'D/run.json' with one
                   // slash, while the row above turns '.' into './power.tsv'.
                   fs::create_directory(work / "D");
                   fs::rename(work / "d.txt", work / "D" / "run.json");
                 },
                 {"--tables", "D/", "D/run.json"},
                 "ostrel: --tables 'D/' (its file 'D/run.json') is the data file"},
        ClashRow{"PageIsTheRunRecordOfANewFolder",
                 nullptr,
                 {"--tables", "D", "--html", "D/run.json", "d.txt"},
                 "ostrel: --html 'D/run.json' is the file run.json of --tables"},
        ClashRow{"ReportIsATable",
                 [](const fs::path& work) { fs::create_directory(work / "D"); },
                 {"-o", "D/power.tsv", "--tables", "D", "d.txt"},
                 "ostrel: --tables 'D' (its file 'D/power.tsv') is the report file of --output"},
        ClashRow{"TableIsAPartOfTheMerge",
                 [](const fs::path& work) {
                   // The part lies inside the tables folder under the name of a table, so --merge
                   // and --tables meet in one file although neither argument repeats the other.
                   fs::create_directory(work / "T");
                   writeFile(work / "T" / "power.tsv", "a part\n");
                 },
                 {"--streams", "independent", "--merge", "T/power.tsv", "--tables", "T", "d.txt"},
                 "ostrel: --tables 'T' (its file 'T/power.tsv') is the partial file 'T/power.tsv' of --merge"},
        ClashRow{"RunRecordIsALinkToAPart",
                 [](const fs::path& work) {
                   // The link and its target have different names in different folders, so only
                   // following the link shows that writing T/run.json would replace the part.
                   writeFile(work / "p.part", "a part\n");
                   fs::create_directory(work / "T");
                   // A link's target is resolved from the folder that holds the link. From T,
                   // '../p.part' is the part made above; plain 'p.part' would mean T/p.part and
                   // leave the link dangling.
                   fs::create_symlink("../p.part", work / "T" / "run.json");
                 },
                 {"--streams", "independent", "--merge", "p.part", "--tables", "T", "d.txt"},
                 "ostrel: --tables 'T' (its file 'T/run.json') is the partial file 'p.part' of --merge"},
        ClashRow{"PageIsAHardLinkOfAPart",
                 [](const fs::path& work) {
                   writeFile(work / "p.part", "a part\n");
                   // With a hard link neither name leads to the other, so resolving paths still
                   // gives two different ones. Only the identity of the file itself, its device
                   // and inode, shows that they are the same.
                   fs::create_hard_link(work / "p.part", work / "page.html");
                 },
                 {"--streams", "independent", "--merge", "p.part", "--html", "page.html", "d.txt"},
                 "ostrel: --html 'page.html' is the partial file 'p.part' of --merge"},
        ClashRow{"ReportSpelledOtherwiseIsAPart",
                 [](const fs::path& work) {
                   writeFile(work / "p.part", "a part\n");
                   // The folder must exist, or the system could not resolve 'sub/../p.part' at
                   // all. The part it leads to is the second one of --merge, after the absent
                   // q.part, so the search has to go through the whole list.
                   fs::create_directory(work / "sub");
                 },
                 {"--streams", "independent", "--merge", "q.part", "p.part", "-o", "sub/../p.part", "d.txt"},
                 "ostrel: --output 'sub/../p.part' is the partial file 'p.part' of --merge"},
        ClashRow{"ReportIsALinkToTheData",
                 [](const fs::path& work) { fs::create_symlink("d.txt", work / "link.txt"); },
                 {"-o", "link.txt", "d.txt"},
                 "ostrel: --output 'link.txt' is the data file"},
        ClashRow{"DataIsALinkToThePage",
                 [](const fs::path& work) { fs::create_symlink("d.txt", work / "link.txt"); },
                 {"--html", "d.txt", "link.txt"},
                 "ostrel: --html 'd.txt' is the data file"},
        ClashRow{"PageIsAHardLinkOfTheData",
                 [](const fs::path& work) { fs::create_hard_link(work / "d.txt", work / "same.txt"); },
                 {"--html", "same.txt", "d.txt"},
                 "ostrel: --html 'same.txt' is the data file"},
        ClashRow{"PageSpelledThroughAnotherFolder",
                 [](const fs::path& work) { fs::create_directory(work / "sub"); },
                 {"--html", "sub/../d.txt", "d.txt"},
                 "ostrel: --html 'sub/../d.txt' is the data file"},
        ClashRow{"TablesThroughALinkedFolder",
                 [](const fs::path& work) {
                   fs::create_directory(work / "real");
                   // The data get the name of a table, so the run would write over them through
                   // the other folder name: alias/individuals.tsv and real/individuals.tsv are one
                   // file.
                   fs::rename(work / "d.txt", work / "real" / "individuals.tsv");
                   fs::create_directory_symlink("real", work / "alias");
                 },
                 {"--tables", "alias", "real/individuals.tsv"},
                 "ostrel: --tables 'alias' (its file 'alias/individuals.tsv') is the data file"},
        ClashRow{"NewReportAndPageThroughALinkedFolder",
                 [](const fs::path& work) {
                   // Neither spelling of out.txt exists yet, so there is no file whose identity
                   // could be compared. The clash shows only when the two folders are found to be
                   // the same and the last parts of the names agree.
                   fs::create_directory(work / "real");
                   fs::create_directory_symlink("real", work / "alias");
                 },
                 {"-o", "real/out.txt", "--html", "alias/out.txt", "d.txt"},
                 "ostrel: --html 'alias/out.txt' is the report file of --output"},
        // A shard writes only its part, and the part must not replace what the run reads either.
        ClashRow{"PartialIsALinkToTheData",
                 [](const fs::path& work) { fs::create_symlink("d.txt", work / "link.part"); },
                 {"--streams", "independent", "--shard", "1/2", "--partial", "link.part", "d.txt"},
                 "ostrel: --partial: 'link.part' is the data file; give another name for the part"},
        ClashRow{"PartialIsThePopulationMap",
                 [](const fs::path& work) { writeFile(work / "map.txt", "s1 north\n"); },
                 {"--streams", "independent", "--shard", "1/2", "--partial", "map.txt", "--popmap", "map.txt", "d.vcf"},
                 "ostrel: --partial: 'map.txt' is the population map; give another name for the part"},
        ClashRow{"PartialIsTheBimOfTheData",
                 [](const fs::path& work) { writeFile(work / "set.bim", "1 m1 0 10 A C\n"); },
                 {"--streams", "independent", "--shard", "1/2", "--partial", "set.bim", "set.bed"},
                 "ostrel: --partial: 'set.bim' is the bim file of the data; give another name for the part"},
        ClashRow{"ReportThroughADanglingLinkIsThePage",
                 [](const fs::path& work) { fs::create_symlink("target.txt", work / "link.txt"); },
                 {"-o", "link.txt", "--html", "target.txt", "d.txt"},
                 "ostrel: --html 'target.txt' is the report file of --output"}),
    [](const ::testing::TestParamInfo<ClashRow>& test) { return std::string(test.param.name); });

// Outputs that only look alike, or data without a file, are no clash: the run succeeds.
struct DistinctRow {
  // It becomes the test's name, under the same limits as in ClashRow.
  const char* name;
  std::vector<std::string> arguments;
  std::string input;  // standard input
  // These are the files that must exist after the run, relative to the test's folder. The list is
  // empty when the outputs go to a device.
  std::vector<std::string> written;
};

void PrintTo(const DistinctRow& row, std::ostream* out) { *out << row.name; }

// A second fixture is needed because a parameterized suite takes one parameter type.
class DistinctOutputs : public ::testing::TestWithParam<DistinctRow> {};

// This is the counterpart of the clash test: it guards against a check so strict that it refuses
// outputs which are in truth different. Success needs status 0, silence on standard error and each
// listed file in place.
TEST_P(DistinctOutputs, RunAndWriteEveryFile) {
  const DistinctRow& row = GetParam();
  TempDir work;
  fs::copy_file(sampleData(), work / "d.txt");
  const ProgramRun run = runProgram(ostrelExecutable(), row.arguments, work.path(), row.input);
  EXPECT_EQ(run.exitStatus, 0) << run.errors;
  EXPECT_EQ(run.errors, "");
  // is_regular_file is false for a missing name as well as for a folder, so one check covers both.
  for (const std::string& name : row.written) EXPECT_TRUE(fs::is_regular_file(work / name)) << name;
  // One row lists d.txt among its outputs, because its data come from standard input and the
  // report may take that name. In the other rows d.txt is the data file and must still equal the
  // original byte for byte.
  const bool dataReplaced = std::find(row.written.begin(), row.written.end(), "d.txt") != row.written.end();
  if (!dataReplaced) {
    EXPECT_EQ(readFile(work / "d.txt"), readFile(sampleData()));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, DistinctOutputs,
    ::testing::Values(DistinctRow{"DataFromStandardInputNamedLikeTheReport",
                                  {"-o", "d.txt", "--html", "page.html", "-"},
                                  readFile(sampleData()),
                                  {"d.txt", "page.html"}},
                      DistinctRow{
                          "ReportAndPageOnTheNullDevice", {"-o", "/dev/null", "--html", "/dev/null", "d.txt"}, "", {}},
                      DistinctRow{"PageBesideTheTablesFolder",
                                  {"--tables", "D", "--html", "D.html", "-o", "D.txt", "d.txt"},
                                  "",
                                  {"D/run.json", "D/power.tsv", "D.html", "D.txt"}}),
    [](const ::testing::TestParamInfo<DistinctRow>& test) { return std::string(test.param.name); });

// The dialogue asks again for a report named like the data file, by whatever name.
TEST(OutputClash, DialogueAsksAgainForAReportThatIsTheDataFile) {
  TempDir work;
  fs::copy_file(sampleData(), work / "d.txt");
  fs::create_symlink("d.txt", work / "link.txt");
  // The first line answers for the data file. The next two offer that same file as the report,
  // once through a link and once as './d.txt', and each must bring the question back. If one were
  // accepted, every later answer would go to the wrong question. Then report.txt is taken, and
  // five empty answers and quit follow.
  const std::string answers = "d.txt\nlink.txt\n./d.txt\nreport.txt\n\n\n\n\n\nquit\n";
  // No arguments are passed, which starts the dialogue instead of a batch run.
  const ProgramRun run = runProgram(ostrelExecutable(), work.path(), answers);
  // Interactive runs end with 8, as the manual page test also expects; here it is no sign of
  // failure.
  EXPECT_EQ(run.exitStatus, 8);
  // The refusal repeats the name as it was typed and not the file it leads to.
  EXPECT_NE(run.console.find("Can't create output file named link.txt\n"), std::string::npos) << run.console;
  EXPECT_NE(run.console.find("Can't create output file named ./d.txt\n"), std::string::npos) << run.console;
  EXPECT_EQ(readFile(work / "d.txt"), readFile(sampleData()));
  // The closing line shows that the report under the accepted name was written to its end.
  EXPECT_NE(readFile(work / "report.txt").find(" end of output for ostrel "), std::string::npos);
}

}  // namespace
}  // namespace ostrel::testing
