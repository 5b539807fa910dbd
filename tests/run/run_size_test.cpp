// Data too large for the memory this process may use are refused after the
// first pass, before anything is allocated, with the estimate and the counts
// behind it; data that are plainly not text are refused before they are read.
#include "run/run_size.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "data/genotype_store.h"
#include "run/binary_data.h"
#include "support/program_run.h"
#include "support/test_files.h"

namespace ostrel {
namespace {

namespace fs = std::filesystem;
using testing::folderSnapshot;
using testing::ostrelExecutable;
using testing::ProgramRun;
using testing::runCommand;
using testing::TempDir;
using testing::writeFile;

// The estimate of the genotype store is the store's own size, for any mix of cell widths.
TEST(RunSize, TheGenotypeStoreTakesWhatWasEstimated) {
  // The mixes put narrow cells before and after wide ones, and the first has no markers at all, so
  // an estimate that ignored the order or the change of width from marker to marker would show
  // here.
  const std::vector<std::vector<GenotypeWidth>> layouts = {
      {},
      {GenotypeWidth::kTwoBits},
      {GenotypeWidth::kTwoBits, GenotypeWidth::kFourBits, GenotypeWidth::kTwoBitsFlipped, GenotypeWidth::kOneByte},
      {GenotypeWidth::kFourBytes, GenotypeWidth::kTwoBits, GenotypeWidth::kTwoBytes, GenotypeWidth::kFourBits,
       GenotypeWidth::kFourBits, GenotypeWidth::kTwoBits},
  };
  for (const std::vector<GenotypeWidth>& widths : layouts) {
    // 1 and 7 do not fill whole bytes with narrow cells (7 cells of two bits are 14 bits), so
    // rounding counts; 0 checks a store without individuals, and 1000 fills its bytes evenly.
    for (const std::int32_t individuals : {0, 1, 7, 1000}) {
      GenotypeStore store;
      layOutStore(store, widths, individuals);
      EXPECT_EQ(storeBytesFor(widths, individuals), store.bytes.size()) << widths.size() << " x " << individuals;
    }
  }
}

TEST(RunSize, GrowsWithIndividualsTimesMarkersAndTestsAndStopsAtTheLimit) {
  // Only the counts are filled in, no genotypes, so the test itself needs little memory. They must
  // agree with each other: 150,000 markers with 2 alleles each give the 300,000 marker alleles.
  GenotypeData counted;
  counted.nIndividuals = 150000;
  counted.nPopulations = 2;
  counted.nMarkers = 150000;
  counted.nMarkerAlleles = 300000;
  counted.nalleles.assign(150000, 2);
  const std::vector<GenotypeWidth> widths(150000, GenotypeWidth::kTwoBits);
  const RunSize size = estimateRunSize(counted, storeBytesFor(widths, counted.nIndividuals), 1, 4, false);
  // Four two-bit cells share a byte, so 150,000 cells take 37,500 bytes. 150,000 times that, plus
  // 4 bytes for each of 150,000, is 5,625,600,000 bytes. The ull suffix keeps the product out of
  // 32-bit arithmetic, where it would overflow.
  EXPECT_EQ(size.genotypeBytes, 150000ull * 37500 + 150000 * 4);
  EXPECT_EQ(size.tests, (2ull + 150000) * 1);
  // A need exactly equal to the limit is still accepted, and without a known limit nothing is
  // refused; one byte less is enough to refuse. That is why the message below shows 5.7 GB for
  // both the need and the limit.
  EXPECT_FALSE(refuseOversizedRun("'d.txt'", counted, size, size.total()));
  EXPECT_FALSE(refuseOversizedRun("'d.txt'", counted, size, std::nullopt));
  const std::optional<Error> refused = refuseOversizedRun("'d.txt'", counted, size, size.total() - 1);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 1);
  EXPECT_EQ(refused->message.rfind("the data in 'd.txt' would need about 5.7 GB of memory, more than the 5.7 GB", 0),
            0u)
      << refused->message;
  EXPECT_NE(refused->message.find("150,000 individuals in 2 populations at 150,000 markers with 300,000 alleles"),
            std::string::npos);
}

TEST(BinaryData, TextNamesInAnyScriptAreTextAndBytesAreNot) {
  struct Case {
    const char* name;
    std::string bytes;
    bool text;
  };
  // The fixed seed gives the same bytes on every run, so the share of non-text cannot vary between
  // runs.
  std::mt19937 random(5);
  std::string noise(4096, '\0');
  for (char& byte : noise) byte = static_cast<char>(random() & 0xff);
  // The cut case gives its length, 11, to end on the first byte of a two-byte character. The
  // Latin-1 case has 2 bytes of 66 that are not UTF-8, about 3 %, below the 10 % bound used here.
  // The empty case needs a real number: a NaN share would fail the comparison.
  const std::vector<Case> cases = {
      {"plain", "N01 north Mic1 120 124\r\nN01 north Mic2 201 203\n", true},
      {"utf8 names", "Åsa Göteborg Mic1 120 124\nЖук Москва Mic1 7 8\n東京 島 m 1 2\n", true},
      {"utf8 cut at the end", std::string("x y z 1 2\n\xc3", 11), true},
      {"empty", "", true},
      {"random bytes", noise, false},
      {"zeros", std::string(4096, '\0'), false},
      {"latin-1 names, a few", "M\xfcller Z\xfcrich m 1 2\nN01 north Mic1 120 124\nN02 north Mic1 120 120\n", true},
  };
  for (const Case& c : cases) EXPECT_EQ(nonTextShare(c.bytes) <= 0.10, c.text) << c.name;
}

TEST(RunSizeRefusal, RandomBytesAreRefusedBeforeTheyAreRead) {
  TempDir work;
  std::mt19937 random(7);
  std::string noise(100000, '\0');
  for (char& byte : noise) byte = static_cast<char>(random() & 0xff);
  writeFile(work / "noise.bin", noise);
  // Taken after the input is written, so the later comparison fails if the refused run leaves
  // r.txt or anything else behind.
  const auto before = folderSnapshot(work.path());
  const ProgramRun run = runCommand({ostrelExecutable(), "-q", "-o", "r.txt", "noise.bin"}, work.path(), "");
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.errors.rfind("ostrel: cannot read the data file 'noise.bin': it is not text (", 0), 0u) << run.errors;
  EXPECT_EQ(folderSnapshot(work.path()), before);
}

// Under a limit of 4 GB of address space (ulimit -v) a small file of 150,000 individuals, each
// typed at its own marker, is refused at once with its counts instead of growing into the limit.
TEST(RunSizeRefusal, DataBeyondTheLimitAreRefusedWithTheirCounts) {
#ifdef OSTREL_SANITIZED
  GTEST_SKIP() << "the sanitizers reserve more address space than the limit allows";
#endif
  TempDir work;
  std::string lines;
  for (int i = 0; i < 150000; ++i) {
    char line[64];
    // Each line brings a new individual and a new marker while i % 2 alternates between two
    // populations; alleles 1 and 2 at every marker make the 300,000 alleles of the message.
    std::snprintf(line, sizeof line, "i%d p%d m%d 1 2\n", i, i % 2, i);
    lines += line;
  }
  writeFile(work / "own.txt", lines);
  const auto before = folderSnapshot(work.path());
  for (const bool throughStandardInput : {false, true}) {
    // This text becomes part of the shell command, so in the second round the shell itself
    // redirects standard input from the file, in place of the empty input passed to runCommand.
    const std::string data = throughStandardInput ? "- < own.txt" : "own.txt";
    // The shell's $0 is the argument after the script, here the program's path. ulimit counts in
    // units of 1024 bytes: 4,000,000 of them are 4.096 billion bytes, the 4.1 GB of the message.
    // The limit is inherited through exec, and the exit status is the program's own.
    const ProgramRun run = runCommand(
        {"sh", "-c", "ulimit -v 4000000 && exec \"$0\" -q -o r.txt " + data, ostrelExecutable()}, work.path(), "", 120);
    EXPECT_EQ(run.exitStatus, 1);
    const std::string named = throughStandardInput ? "standard input" : "'own.txt'";
    EXPECT_EQ(run.errors.rfind(
                  "ostrel: the data in " + named + " would need about 5.9 GB of memory, more than the 4.1 GB", 0),
              0u)
        << run.errors;
    EXPECT_NE(run.errors.find("150,000 individuals in 2 populations at 150,000 markers with 300,000 alleles"),
              std::string::npos)
        << run.errors;
    EXPECT_EQ(folderSnapshot(work.path()), before);
  }
}

}  // namespace
}  // namespace ostrel
