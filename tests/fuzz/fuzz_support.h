// Helpers shared by the fuzz targets: a private scratch directory in which the
// dialogue may open and create the files its answers name, streams over the
// fuzz input, and the checks of the loaded data that every target repeats.
#pragma once
#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "data/genotype_data.h"
#include "data/population_counts.h"

namespace ostrel::fuzz {

// Stops the fuzzer at once with a message naming the broken promise; libFuzzer
// saves the input as a crash.
[[noreturn]] inline void fail(const char* what) {
  std::fprintf(stderr, "\nostrel fuzz check failed: %s\n", what);
  std::abort();
}

inline void check(bool ok, const char* what) {
  if (!ok) fail(what);
}

// The small data file that the dialogue finds under the name "data".
inline constexpr const char* kFixtureData =
    "% sample\n"
    "a1 north L1 120 124\n"
    "a1 north L2 7 7\n"
    "b2 north L1 124 128\n"
    "c3 south L1 120 120\n"
    "c3 south L2 9 7\n";

// A private directory that the answers' file names resolve in. Each execution
// enters it and leaves it again, so libFuzzer's own files stay where it was
// started; leaving removes every file the execution created and restores the
// fixtures: "data" (a readable data file) and "folder" (a directory, which no
// name may open).
class Sandbox {
 public:
  Sandbox() {
    char pattern[] = "/tmp/ostrel-fuzz-XXXXXX";
    if (!mkdtemp(pattern)) fail("cannot create the scratch directory");
    dir_ = pattern;
    if (mkdir((dir_ + "/folder").c_str(), 0700) != 0) fail("cannot create the fixture directory");
    restoreData();
    char* here = getcwd(nullptr, 0);
    if (!here) fail("cannot read the working directory");
    home_ = here;
    std::free(here);
  }

  ~Sandbox() {
    leave(true);
    unlink((dir_ + "/data").c_str());
    rmdir((dir_ + "/folder").c_str());
    rmdir(dir_.c_str());
  }
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  void enter() const {
    if (chdir(dir_.c_str()) != 0) fail("cannot enter the scratch directory");
  }

  // `created`: whether the execution may have created or changed a file
  // there. The dialogue creates a file only when it opens a report file, so
  // most executions spare the listing.
  void leave(bool created) {
    if (chdir(home_.c_str()) != 0) fail("cannot leave the scratch directory");
    if (!created) return;
    DIR* listing = opendir(dir_.c_str());
    if (!listing) fail("cannot list the scratch directory");
    std::vector<std::string> names;
    while (const dirent* entry = readdir(listing)) {
      const std::string name = entry->d_name;
      if (name != "." && name != ".." && name != "folder") names.push_back(name);
    }
    closedir(listing);
    for (const std::string& name : names) unlink((dir_ + "/" + name).c_str());
    restoreData();
  }

 private:
  void restoreData() {
    std::FILE* data = std::fopen((dir_ + "/data").c_str(), "w");
    if (!data) fail("cannot write the fixture data file");
    std::fputs(kFixtureData, data);
    std::fclose(data);
  }

  std::string dir_;
  std::string home_;
};

// Answers may name files only inside the scratch directory: every '/' becomes
// '_', so no name leaves it.
inline std::string confined(const std::uint8_t* bytes, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(bytes), size);
  for (char& c : text) {
    if (c == '/') c = '_';
  }
  return text;
}

// libFuzzer writes a crashing input into the working directory of the moment
// unless told otherwise; the targets run inside the scratch directory, so pin
// the artifacts to the directory the fuzzer was started in.
inline void pinArtifactPrefix(int* argc, char*** argv) {
  for (int k = 1; k < *argc; ++k) {
    if (std::strncmp((*argv)[k], "-artifact_prefix=", 17) == 0) return;
  }
  char* here = getcwd(nullptr, 0);
  if (!here) return;
  static std::string flag = std::string("-artifact_prefix=") + here + "/";
  std::free(here);
  static std::vector<char*> args;
  args.assign(*argv, *argv + *argc);
  args.push_back(flag.data());
  args.push_back(nullptr);
  *argc += 1;
  *argv = args.data();
}

// The promises of loading and counting, for any input: every count matches its
// name table, every stored allele index lies within its marker, every
// individual has a population and at least one genotype, and the counts add up.
inline void checkLoadedData(const GenotypeData& data) {
  check(data.nIndividuals == data.individualNames.count, "nIndividuals differs from its table");
  check(data.nPopulations == data.populationNames.count, "nPopulations differs from its table");
  check(data.nMarkers == data.markerNames.count, "nMarkers differs from its table");
  const auto individuals = static_cast<std::size_t>(data.nIndividuals);
  const auto markers = static_cast<std::size_t>(data.nMarkers);
  check(data.nalleles.size() == markers && data.alleleNames.size() == markers, "per-marker arrays mis-sized");
  check(data.popOf.size() == individuals, "popOf mis-sized");
  std::int64_t alleleSum = 0;
  for (std::size_t m = 0; m < markers; ++m) {
    check(data.nalleles[m] == data.alleleNames[m].count, "nalleles differs from the marker's allele table");
    check(data.nalleles[m] >= 1, "a marker without alleles");
    alleleSum += data.nalleles[m];
  }
  check(alleleSum == data.nMarkerAlleles, "nMarkerAlleles is not the sum of nalleles");
  for (std::int32_t i = 0; i < data.nIndividuals; ++i) {
    const std::int32_t p = data.popOf[static_cast<std::size_t>(i)];
    check(p >= 0 && p < data.nPopulations, "popOf out of range");
    bool anyTyped = false;
    for (std::int32_t m = 0; m < data.nMarkers; ++m) {
      if (!isTyped(data, i, m)) continue;
      anyTyped = true;
      const Genotype g = genotypeAt(data, i, m);
      const std::int32_t k = data.nalleles[static_cast<std::size_t>(m)];
      check(g.a >= 0 && g.a < k && g.b >= 0 && g.b < k, "allele index outside its marker");
    }
    check(anyTyped, "an individual without any genotype");
  }
  check(data.shortLineCount >= 0, "negative count of short lines");
  check((data.shortLineCount == 0) == (data.firstShortLine == 0), "first short line without a count");
}

inline void checkCounts(const GenotypeData& data, const PopulationCounts& counts) {
  std::int64_t members = 0;
  for (std::int32_t p = 0; p < data.nPopulations; ++p) {
    const auto& row = counts.popMembers[static_cast<std::size_t>(p)];
    check(static_cast<std::size_t>(counts.popSize[static_cast<std::size_t>(p)]) == row.size(),
          "popSize differs from the member list");
    for (std::size_t k = 0; k < row.size(); ++k) {
      check(data.popOf[static_cast<std::size_t>(row[k])] == p, "a member of another population");
      check(k == 0 || row[k - 1] < row[k], "members not in ascending order");
    }
    members += counts.popSize[static_cast<std::size_t>(p)];
    for (std::int32_t m = 0; m < data.nMarkers; ++m) {
      const std::size_t pm = popMarker(counts, p, m);
      const std::int32_t* freq = absFreqRow(counts, p, m);
      std::int64_t copies = 0;
      for (std::int32_t a = 0; a < data.nalleles[static_cast<std::size_t>(m)]; ++a) {
        check(freq[a] >= 0, "negative allele count");
        copies += freq[a];
      }
      check(copies == 2 * static_cast<std::int64_t>(counts.indcount[pm]),
            "absFreq row does not add up to 2 x indcount");
      check(counts.indcount[pm] <= counts.popSize[static_cast<std::size_t>(p)], "indcount above popSize");
      check(counts.hasData[pm] == (counts.indcount[pm] > 0 ? 1 : 0), "hasData disagrees with indcount");
    }
  }
  check(members == data.nIndividuals, "popSize does not add up to nIndividuals");
}

// Two loads of the same lines must agree in every field.
inline void checkSameData(const GenotypeData& x, const GenotypeData& y) {
  check(x.nIndividuals == y.nIndividuals && x.nPopulations == y.nPopulations && x.nMarkers == y.nMarkers &&
            x.nMarkerAlleles == y.nMarkerAlleles,
        "the two loads differ in their counts");
  check(x.individualNames.names == y.individualNames.names && x.populationNames.names == y.populationNames.names &&
            x.markerNames.names == y.markerNames.names,
        "the two loads number names differently");
  for (std::size_t m = 0; m < x.alleleNames.size(); ++m) {
    check(x.alleleNames[m].names == y.alleleNames[m].names, "the two loads number alleles differently");
  }
  check(x.nalleles == y.nalleles && x.popOf == y.popOf, "the two loads differ in their arrays");
  for (std::int32_t i = 0; i < x.nIndividuals; ++i) {
    for (std::int32_t m = 0; m < x.nMarkers; ++m) {
      check(isTyped(x, i, m) == isTyped(y, i, m), "the two loads differ in a typed cell");
      check(!isTyped(x, i, m) || genotypeAt(x, i, m) == genotypeAt(y, i, m), "the two loads differ in a genotype");
    }
  }
  check(x.shortLineCount == y.shortLineCount && x.firstShortLine == y.firstShortLine,
        "the two loads differ in the short-line warning");
}

}  // namespace ostrel::fuzz
