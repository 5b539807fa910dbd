// Loading the genotype data file in two passes: names numbered in order of
// first appearance, alleles counted per marker, later lines overwriting
// earlier ones, and the same result from a named file and from a pipe.
#include "data/genotype_loader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <numeric>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "data/genotype_fixture.h"
#include "support/program_run.h"

namespace ostrel {
namespace {

using testing::kSampleFile;
using testing::loadFromFile;
using testing::loadFromPipe;
using testing::TempDir;
using testing::writeFile;

std::string nameAt(const NameTable& table, std::int32_t index) {
  const char* name = nameOf(table, index);
  return name != nullptr ? name : "<none>";
}

std::vector<std::string> namesOf(const NameTable& table) {
  std::vector<std::string> names;
  for (std::int32_t k = 1; k <= table.count; ++k) names.push_back(nameAt(table, k));
  return names;
}

// The whole record in one line: counts, populations in index order, every
// marker with nalleles and its alleles in index order, every individual in
// index order with its population and its typed genotypes, and the short lines.
std::string describe(const GenotypeData& d) {
  std::ostringstream s;
  s << d.nIndividuals << " ind " << d.nPopulations << " pop " << d.nMarkers << " mark " << d.nMarkerAlleles
    << " alleles | pops";
  for (std::int32_t p = 0; p < d.nPopulations; ++p) s << ' ' << nameAt(d.populationNames, p + 1);
  for (std::int32_t m = 0; m < d.nMarkers; ++m) {
    const NameTable& alleles = d.alleleNames[static_cast<std::size_t>(m)];
    s << " | " << nameAt(d.markerNames, m + 1) << " (" << d.nalleles[static_cast<std::size_t>(m)] << "):";
    for (const std::string& allele : namesOf(alleles)) s << ' ' << allele;
  }
  for (std::int32_t i = 0; i < d.nIndividuals; ++i) {
    s << " | " << nameAt(d.individualNames, i + 1) << " in "
      << nameAt(d.populationNames, d.popOf[static_cast<std::size_t>(i)] + 1) << ':';
    for (std::int32_t m = 0; m < d.nMarkers; ++m) {
      if (!isTyped(d, i, m)) continue;
      const Genotype g = genotypeAt(d, i, m);
      s << ' ' << nameAt(d.markerNames, m + 1) << '=' << g.a << '/' << g.b;
    }
  }
  if (d.shortLineCount > 0) s << " | short " << d.shortLineCount << " from line " << d.firstShortLine;
  return s.str();
}

// 1 where typed, individual-major, whatever the store's layout.
std::vector<std::int32_t> typedCells(const GenotypeData& d) {
  std::vector<std::int32_t> typed;
  for (std::int32_t i = 0; i < d.nIndividuals; ++i) {
    for (std::int32_t m = 0; m < d.nMarkers; ++m) typed.push_back(isTyped(d, i, m) ? 1 : 0);
  }
  return typed;
}

// What every loaded record must satisfy, whatever the file: counts agree with
// the tables, array sizes with the counts, and every index is in range.
void expectConsistent(const GenotypeData& d) {
  EXPECT_EQ(d.individualNames.count, d.nIndividuals);
  EXPECT_EQ(d.populationNames.count, d.nPopulations);
  EXPECT_EQ(d.markerNames.count, d.nMarkers);
  ASSERT_EQ(d.nalleles.size(), static_cast<std::size_t>(d.nMarkers));
  ASSERT_EQ(d.alleleNames.size(), static_cast<std::size_t>(d.nMarkers));
  EXPECT_EQ(std::accumulate(d.nalleles.begin(), d.nalleles.end(), 0), d.nMarkerAlleles);
  for (std::size_t m = 0; m < d.nalleles.size(); ++m) EXPECT_EQ(d.alleleNames[m].count, d.nalleles[m]) << m;
  ASSERT_EQ(d.popOf.size(), static_cast<std::size_t>(d.nIndividuals));
  for (const std::int32_t p : d.popOf) EXPECT_TRUE(p >= 0 && p < d.nPopulations) << p;
  for (std::int32_t i = 0; i < d.nIndividuals; ++i) {
    for (std::int32_t m = 0; m < d.nMarkers; ++m) {
      if (!isTyped(d, i, m)) continue;
      const Genotype g = genotypeAt(d, i, m);
      const std::int32_t n = d.nalleles[static_cast<std::size_t>(m)];
      EXPECT_TRUE(g.a >= 0 && g.a < n && g.b >= 0 && g.b < n) << i << ' ' << m;
    }
  }
}

TEST(GenotypeLoader, SampleFileGivesEveryCountTableIndexAndGenotype) {
  const GenotypeData d = loadFromFile(kSampleFile);
  expectConsistent(d);
  EXPECT_EQ(d.nIndividuals, 3);
  EXPECT_EQ(d.nPopulations, 2);
  EXPECT_EQ(d.nMarkers, 2);
  EXPECT_EQ(d.nMarkerAlleles, 5);
  EXPECT_EQ(namesOf(d.individualNames), (std::vector<std::string>{"a1", "b2", "c3"}));
  EXPECT_EQ(namesOf(d.populationNames), (std::vector<std::string>{"north", "south"}));
  EXPECT_EQ(namesOf(d.markerNames), (std::vector<std::string>{"L1", "L2"}));
  EXPECT_EQ(d.nalleles, (std::vector<std::int32_t>{3, 2}));
  ASSERT_EQ(d.alleleNames.size(), 2u);
  EXPECT_EQ(namesOf(d.alleleNames[0]), (std::vector<std::string>{"120", "124", "128"}));
  EXPECT_EQ(namesOf(d.alleleNames[1]), (std::vector<std::string>{"7", "9"}));
  EXPECT_EQ(find(d.alleleNames[0], "128"), 3);
  EXPECT_EQ(find(d.alleleNames[1], "120"), 0);  // alleles belong to their marker
  EXPECT_EQ(d.popOf, (std::vector<std::int32_t>{0, 0, 1}));
  // Row-major individual x marker; b2 has no line for L2.
  EXPECT_EQ(typedCells(d), (std::vector<std::int32_t>{1, 1, 1, 0, 1, 1}));
  EXPECT_EQ(genotypeAt(d, 0, 0), (Genotype{0, 1}));
  EXPECT_EQ(genotypeAt(d, 0, 1), (Genotype{0, 0}));
  EXPECT_EQ(genotypeAt(d, 1, 0), (Genotype{1, 2}));
  EXPECT_EQ(genotypeAt(d, 2, 0), (Genotype{0, 0}));
  EXPECT_EQ(genotypeAt(d, 2, 1), (Genotype{1, 0}));  // "9 7": the order of the line, not sorted
  EXPECT_EQ(d.shortLineCount, 0);
  EXPECT_EQ(d.firstShortLine, 0);
}

// Two bits for a marker whose heterozygotes come in one order (either), four
// for both orders or three alleles, a byte per allele beyond.
TEST(GenotypeLoader, EachMarkerGetsTheNarrowestWidthItsPairsNeed) {
  const GenotypeData d = loadFromFile(
      "a1 north A 1 2\nb2 north A 2 2\na1 north B 1 1\nb2 north B 2 1\nc3 north B 2 1\n"
      "a1 north C 1 2\nb2 north C 2 1\na1 north D 1 3\nb2 north D 3 2\na1 north E 1 2\nb2 north E 3 4\n");
  EXPECT_EQ(d.genotypes.width,
            (std::vector<GenotypeWidth>{GenotypeWidth::kTwoBits, GenotypeWidth::kTwoBitsFlipped,
                                        GenotypeWidth::kFourBits, GenotypeWidth::kFourBits, GenotypeWidth::kOneByte}));
}

TEST(GenotypeLoader, StorageIsAllocatedBetweenThePassesFromFinalCounts) {
  // The callback sees the first pass's counts, before any genotype is stored.
  int calls = 0;
  TempDir dir;
  writeFile(dir.path() / "data.txt", kSampleFile);
  std::FILE* file = std::fopen((dir.path() / "data.txt").c_str(), "r");
  ASSERT_NE(file, nullptr);
  const GenotypeData d = *loadGenotypeData(file, [&](const GenotypeData& between) {
    ++calls;
    EXPECT_EQ(between.nIndividuals, 3);
    EXPECT_EQ(between.nPopulations, 2);
    EXPECT_EQ(between.nMarkers, 2);
    EXPECT_EQ(between.nMarkerAlleles, 5);
    EXPECT_EQ(between.nalleles, (std::vector<std::int32_t>{3, 2}));
    EXPECT_EQ(typedCells(between), (std::vector<std::int32_t>(6, 0)));
  });
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(typedCells(d), (std::vector<std::int32_t>{1, 1, 1, 0, 1, 1}));
}

// A pipe whose data cannot be kept for the second pass (no temporary folder): nothing is loaded,
// no storage is allocated, and the reason comes back for the run to report.
TEST(GenotypeLoader, PipeThatCannotBeSpooledLoadsNothingAndSaysWhy) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(write(fds[1], kSampleFile.data(), kSampleFile.size()), static_cast<ssize_t>(kSampleFile.size()));
  close(fds[1]);
  std::FILE* in = fdopen(fds[0], "r");
  int allocations = 0;
  const auto noTemporaryFolder = []() -> std::FILE* {
    errno = ENOENT;
    return nullptr;
  };
  const Result<GenotypeData> d = loadGenotypeData(
      in, [&](const GenotypeData&) { ++allocations; }, noTemporaryFolder);
  ASSERT_FALSE(d.ok());
  EXPECT_EQ(d.error(),
            (Error{kExitFailure,
                   "the data cannot be kept in a temporary file (in /tmp) for their second reading: it cannot "
                   "be created (No such file or directory)"}));
  EXPECT_EQ(allocations, 0);
  errno = 0;
  EXPECT_EQ(fcntl(fds[0], F_GETFD), -1);  // closed, as after a load
  EXPECT_EQ(errno, EBADF);
}

TEST(GenotypeLoader, ClosesANamedFileAfterTheSecondPass) {
  TempDir dir;
  writeFile(dir.path() / "data.txt", kSampleFile);
  std::FILE* file = std::fopen((dir.path() / "data.txt").c_str(), "r");
  ASSERT_NE(file, nullptr);
  const int fd = fileno(file);
  (void)loadGenotypeData(file);
  errno = 0;
  EXPECT_EQ(fcntl(fd, F_GETFD), -1);
  EXPECT_EQ(errno, EBADF);
}

// The file changes between the passes (the callback rewrites it): the second
// pass reads the new text from disk and passes over every line whose names the
// first pass never saw, so no index can leave its table.
TEST(GenotypeLoader, SecondPassRereadsANamedFileAndPassesOverUnseenNames) {
  TempDir dir;
  const auto path = dir.path() / "data.txt";
  // Longer than any stdio buffer, so repositioning has to read the disk again.
  std::string first = "a1 north L1 1 2\nb2 south L1 2 2\n";
  while (first.size() < 64 * 1024) first += "% padding so the file outgrows the stream's buffer\n";
  writeFile(path, first);
  std::FILE* file = std::fopen(path.c_str(), "r");
  ASSERT_NE(file, nullptr);
  const GenotypeData d = *loadGenotypeData(file, [&](const GenotypeData&) {
    writeFile(path,
              "zz north L1 1 2\n"   // unseen individual
              "a1 west L1 1 2\n"    // unseen population
              "a1 north L9 1 2\n"   // unseen marker
              "b2 north L1 1 77\n"  // unseen allele
              "a1 south L1 2 1\n");
  });
  expectConsistent(d);
  EXPECT_EQ(describe(d),
            "2 ind 2 pop 1 mark 2 alleles | pops north south | L1 (2): 1 2 | a1 in south: L1=1/0 | b2 in north:");
}

// One row per quirk of the file: the content, and the whole record it gives.
struct FileCase {
  std::string name;
  std::string content;
  std::string expected;
};

std::ostream& operator<<(std::ostream& os, const FileCase& c) { return os << c.name; }

const std::string kTwoLinesOfL1 =
    "2 ind 1 pop 1 mark 3 alleles | pops north | L1 (3): 120 124 128 | a1 in north: L1=0/1 | b2 in north: L1=1/2";
const std::string kNoData = "0 ind 0 pop 0 mark 0 alleles | pops";

std::string padTo(std::string text, std::size_t length) {
  text.resize(length, ' ');
  return text;
}

std::vector<FileCase> fileCases() {
  const std::string start = "a1 north L1 120 ";
  const std::string long255(255 - start.size(), 'x');
  const std::string long1000(1000 - start.size(), 'y');
  const std::string alleles = "2 ind 1 pop 1 mark 3 alleles | pops north | L1 (3): 120 ";
  const std::string genotypes = " 124 | a1 in north: L1=0/1 | b2 in north: L1=2/0";
  const std::string lineB2 = "\nb2 north L1 124 120\n";
  // 255 characters of comment, then a tail that would read as a data line of
  // z9 if the comment were cut into pieces.
  const std::string comment300 = std::string(1, '%') + std::string(254, '-') + padTo("z9 south L1 7 7", 45);
  return {
      {"SampleFile", kSampleFile,
       "3 ind 2 pop 2 mark 5 alleles | pops north south | L1 (3): 120 124 128 | L2 (2): 7 9 | "
       "a1 in north: L1=0/1 L2=0/0 | b2 in north: L1=1/2 | c3 in south: L1=0/0 L2=1/0"},
      {"CrLfLineEnds", "% comment\r\na1 north L1 120 124\r\nb2 north L1 124 128\r\n", kTwoLinesOfL1},
      {"LineOfOnlyCrLfIsSkipped", "a1 north L1 120 124\r\n\r\nb2 north L1 124 128\r\n", kTwoLinesOfL1},
      {"CommentAndEmptyLinesAnywhere",
       "\n%top\n\na1 north L1 120 124\n%\n\n%c3 south L1 9 9\nb2 north L1 124 128\n\n%last, no line feed",
       kTwoLinesOfL1},
      {"LastLineWithoutLineFeed", "a1 north L1 120 124\nb2 north L1 124 128", kTwoLinesOfL1},
      {"TabsAndRunsOfDelimiters", "\ta1\tnorth\tL1\t120\t124\n \t b2  north\t\tL1 124\t128\t\n", kTwoLinesOfL1},
      {"BlankThenPercentIsADataLine", " %x north L1 120 124\n",
       "1 ind 1 pop 1 mark 2 alleles | pops north | L1 (2): 120 124 | %x in north: L1=0/1"},
      {"SixOrMoreFieldsKeepTheFirstFive", "a1 north L1 120 124 128 extra\nb2 north L1 124 124\t9 9 9\n",
       "2 ind 1 pop 1 mark 2 alleles | pops north | L1 (2): 120 124 | a1 in north: L1=0/1 | b2 in north: L1=1/1"},
      {"AllelesBelongToTheirMarker", "a1 north L1 7 120\na1 north L2 120 0120\n",
       "1 ind 1 pop 2 mark 4 alleles | pops north | L1 (2): 7 120 | L2 (2): 120 0120 | a1 in north: L1=0/1 L2=0/1"},
      {"IndividualMovesToThePopulationOfItsLastLine", kSampleFile + "b2 south L2 7 9\n",
       "3 ind 2 pop 2 mark 5 alleles | pops north south | L1 (3): 120 124 128 | L2 (2): 7 9 | "
       "a1 in north: L1=0/1 L2=0/0 | b2 in south: L1=1/2 L2=0/1 | c3 in south: L1=0/0 L2=1/0"},
      {"RepeatedIndividualMarkerLineReplacesTheGenotype", "a1 north L5 120 124\na1 north L5 128 128\n",
       "1 ind 1 pop 1 mark 3 alleles | pops north | L5 (3): 120 124 128 | a1 in north: L5=2/2"},
      {"AlleleOnlyOnAReplacedLineKeepsItsIndex", "a1 north L1 120 131\nb2 north L1 124 120\na1 north L1 120 124\n",
       "2 ind 1 pop 1 mark 3 alleles | pops north | L1 (3): 120 131 124 | a1 in north: L1=0/2 | b2 in north: L1=2/0"},
      {"PopulationLeftWithoutMembersStaysCounted", "a1 west L1 1 2\nb2 east L1 2 2\na1 east L1 1 1\n",
       "2 ind 2 pop 1 mark 2 alleles | pops west east | L1 (2): 1 2 | a1 in east: L1=0/0 | b2 in east: L1=1/1"},
      {"LineOf255CharactersIsReadWhole", start + long255 + lineB2, alleles + long255 + genotypes},
      {"LineOf1000CharactersIsReadWhole", start + long1000 + lineB2, alleles + long1000 + genotypes},
      {"CommentOf300CharactersStaysOneComment", comment300 + "\na1 north L1 120 124\n",
       "1 ind 1 pop 1 mark 2 alleles | pops north | L1 (2): 120 124 | a1 in north: L1=0/1"},
      // Lines 4, 5, 7 and 8 are short; their names are never counted (x9).
      {"ShortLinesArePassedOverAndCounted",
       "% c\n\na1 north L1 120 124\nx9 north L1 124\n \t \nb2 north L1 124 128\n \nc3\n",
       kTwoLinesOfL1 + " | short 4 from line 4"},
      // "L" with allele "1*2" and "L*1" with allele "2" would share the key L*1*2.
      {"MarkerNameWithStarKeepsItsAllelesApart", "a1 north L 1*2 5\na1 north L*1 2 5\n",
       "1 ind 1 pop 2 mark 4 alleles | pops north | L (2): 1*2 5 | L*1 (2): 2 5 | a1 in north: L=0/1 L*1=0/1"},
      // Alleles of up to 7 bytes are looked up first in a packed copy of the first four;
      // longer ones, ones that differ past the seventh byte, and later ones in the table.
      {"AllelesShortLongAndBeyondTheFourthKeepTheirIndices",
       "a1 north L1 ABCDEFG ABCDEFGH\nb2 north L1 ABCDEFGI A\nc3 north L1 AB ABCDEFG\n"
       "d4 north L1 ABCDEFGH Z\ne5 north L1 Z ABCDEFGI\n",
       "5 ind 1 pop 1 mark 6 alleles | pops north | L1 (6): ABCDEFG ABCDEFGH ABCDEFGI A AB Z | a1 in north: L1=0/1 | "
       "b2 in north: L1=2/3 | c3 in north: L1=4/0 | d4 in north: L1=1/5 | e5 in north: L1=5/2"},
      // The store's width per marker: heterozygotes of one order (either) in two
      // bits, of both orders or a third allele in four, a fourth allele in a byte.
      {"HeterozygotesKeepTheirOrderInEveryWidth",
       "a1 north A 1 2\nb2 north A 2 2\na1 north B 1 1\nb2 north B 2 1\nc3 north B 2 1\n"
       "a1 north C 1 2\nb2 north C 2 1\na1 north D 1 3\nb2 north D 3 2\nc3 north D 2 1\n"
       "a1 north E 1 2\nb2 north E 3 4\nc3 north E 4 1\n",
       "3 ind 1 pop 5 mark 13 alleles | pops north | A (2): 1 2 | B (2): 1 2 | C (2): 1 2 | D (3): 1 3 2 | "
       "E (4): 1 2 3 4 | a1 in north: A=0/1 B=0/0 C=0/1 D=0/1 E=0/1 | b2 in north: A=1/1 B=1/0 C=1/0 D=1/2 E=2/3 | "
       "c3 in north: B=1/0 D=2/0 E=3/0"},
      // A replaced line's order still counts for the width, and the pair that stays is the last.
      {"ReplacedHeterozygoteOfTheOtherOrder", "a1 north L1 1 2\nb2 north L1 2 1\nb2 north L1 2 2\n",
       "2 ind 1 pop 1 mark 2 alleles | pops north | L1 (2): 1 2 | a1 in north: L1=0/1 | b2 in north: L1=1/1"},
      {"EmptyFile", "", kNoData},
      {"OnlyCommentAndEmptyLines", "% a\n\n%b\r\n\r\n%", kNoData},
  };
}

class GenotypeLoaderFile : public ::testing::TestWithParam<FileCase> {};

TEST_P(GenotypeLoaderFile, NamedFile) {
  const GenotypeData d = loadFromFile(GetParam().content);
  expectConsistent(d);
  EXPECT_EQ(describe(d), GetParam().expected);
}

// A pipe cannot be repositioned: the second pass must see the first pass's lines.
TEST_P(GenotypeLoaderFile, Pipe) {
  const GenotypeData d = loadFromPipe(GetParam().content);
  expectConsistent(d);
  EXPECT_EQ(describe(d), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Quirks, GenotypeLoaderFile, ::testing::ValuesIn(fileCases()),
                         [](const ::testing::TestParamInfo<FileCase>& test) { return test.param.name; });

// Far more than a pipe's buffer, with every kind of line mixed in: the pipe
// must give the same record as the named file.
TEST(GenotypeLoader, PipeOfManyLinesGivesTheSameDataAsTheNamedFile) {
  std::string text = "% generated\r\n";
  std::uint32_t state = 12345;
  const auto next = [&state](std::uint32_t bound) {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) % bound;
  };
  for (int line = 0; line < 16000; ++line) {
    const std::uint32_t kind = next(20);
    if (kind == 0) {
      text.append("% comment ").append(std::to_string(line)).append("\n");
    } else if (kind == 1) {
      text += "\n";
    } else if (kind == 2) {
      text.append("s").append(std::to_string(line)).append(" short\n");
    } else {
      text.append("i").append(std::to_string(next(400))).append("\tp").append(std::to_string(next(7)));
      text.append(" m").append(std::to_string(next(30))).append("  ").append(std::to_string(100 + next(15)));
      text.append(" ").append(std::to_string(100 + next(15))).append(kind == 3 ? "\r\n" : "\n");
    }
  }
  ASSERT_GT(text.size(), 4u * 65536u);
  const GenotypeData fromFile = loadFromFile(text);
  const GenotypeData fromPipe = loadFromPipe(text);
  expectConsistent(fromPipe);
  EXPECT_GT(fromFile.nIndividuals, 350);
  EXPECT_GT(fromFile.shortLineCount, 0);
  EXPECT_EQ(describe(fromPipe), describe(fromFile));
}

// The shared data sets: the counts of their README, loaded whole.
struct DatasetCase {
  std::string file;
  std::int32_t individuals;
  std::int32_t populations;
  std::int32_t markers;
  std::int32_t alleles;
  std::int32_t maxAllelesPerMarker;
  std::string missingPercent;
};

std::ostream& operator<<(std::ostream& os, const DatasetCase& c) { return os << c.file; }

class GenotypeLoaderSharedData : public ::testing::TestWithParam<DatasetCase> {};

TEST_P(GenotypeLoaderSharedData, CountsMatchTheDatasetTable) {
  const std::filesystem::path dir = testing::sharedDataDir();
  if (dir.empty()) GTEST_SKIP() << "shared data folder absent";
  const DatasetCase& c = GetParam();
  std::FILE* file = std::fopen((dir / c.file).c_str(), "r");
  ASSERT_NE(file, nullptr) << c.file;
  const GenotypeData d = *loadGenotypeData(file);
  expectConsistent(d);
  EXPECT_EQ(d.nIndividuals, c.individuals);
  EXPECT_EQ(d.nPopulations, c.populations);
  EXPECT_EQ(d.nMarkers, c.markers);
  EXPECT_EQ(d.nMarkerAlleles, c.alleles);
  EXPECT_EQ(*std::max_element(d.nalleles.begin(), d.nalleles.end()), c.maxAllelesPerMarker);
  const std::vector<std::int32_t> typed = typedCells(d);
  const auto typedCount = std::accumulate(typed.begin(), typed.end(), 0LL);
  char missing[32];
  std::snprintf(missing, sizeof missing, "%.2f",
                100.0 * (1.0 - static_cast<double>(typedCount) / static_cast<double>(typed.size())));
  EXPECT_EQ(missing, c.missingPercent);
  EXPECT_EQ(d.shortLineCount, 0);
}

INSTANTIATE_TEST_SUITE_P(Datasets, GenotypeLoaderSharedData,
                         ::testing::Values(DatasetCase{"nancycats.txt", 237, 17, 9, 108, 18, "2.34"},
                                           DatasetCase{"microbov.txt", 704, 15, 30, 373, 22, "2.32"},
                                           DatasetCase{"eHGDP.txt", 1350, 79, 678, 8170, 35, "4.01"},
                                           DatasetCase{"hybridtoy.txt", 150, 3, 15, 65, 5, "0.00"},
                                           DatasetCase{"sim2pop.txt", 130, 2, 20, 203, 13, "0.00"}),
                         [](const ::testing::TestParamInfo<DatasetCase>& test) {
                           return test.param.file.substr(0, test.param.file.find('.'));
                         });

// Every *.txt of the folder is in the table above, so a new data set is not
// silently left out.
TEST(GenotypeLoaderSharedData, EveryDatasetIsListed) {
  const std::filesystem::path dir = testing::sharedDataDir();
  if (dir.empty()) GTEST_SKIP() << "shared data folder absent";
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".txt") continue;
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name == "nancycats.txt" || name == "microbov.txt" || name == "eHGDP.txt" || name == "hybridtoy.txt" ||
                name == "sim2pop.txt")
        << name << " has no row in the dataset table";
  }
}

// Order of first appearance on real data: fca8 comes last because the first
// cat is not typed there; the leading zero of allele 091 is kept.
TEST(GenotypeLoaderSharedData, NancycatsNumbersByFirstAppearance) {
  const std::filesystem::path dir = testing::sharedDataDir();
  if (dir.empty()) GTEST_SKIP() << "shared data folder absent";
  std::FILE* file = std::fopen((dir / "nancycats.txt").c_str(), "r");
  ASSERT_NE(file, nullptr);
  const GenotypeData d = *loadGenotypeData(file);
  EXPECT_EQ(namesOf(d.markerNames),
            (std::vector<std::string>{"fca23", "fca43", "fca45", "fca77", "fca78", "fca90", "fca96", "fca37", "fca8"}));
  EXPECT_EQ(nameAt(d.populationNames, 1), "P01");
  EXPECT_EQ(nameAt(d.populationNames, 17), "P17");
  EXPECT_EQ(nameAt(d.individualNames, 1), "N215");
  const std::int32_t fca96 = find(d.markerNames, "fca96");
  ASSERT_GT(fca96, 0);
  EXPECT_GT(find(d.alleleNames[static_cast<std::size_t>(fca96 - 1)], "091"), 0);
  EXPECT_EQ(find(d.alleleNames[static_cast<std::size_t>(fca96 - 1)], "91"), 0);
}

}  // namespace
}  // namespace ostrel
