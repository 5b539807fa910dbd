#include "data/genotype_loader.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/line_reader.h"
#include "util/stream_spool.h"

namespace ostrel {
namespace {

constexpr int kFieldsPerLine = 5;

bool isDelimiter(char c) { return c == ' ' || c == '\t'; }

// A line is skipped when it holds at most one character, its line feed
// counted, or when its very first character is "%".
bool isSkipped(const std::string& line, bool hadLineFeed) {
  const std::size_t length = line.size() + (hadLineFeed ? 1 : 0);
  return length <= 1 || line[0] == '%';
}

// Splits off the first five blank- or tab-delimited fields; false when the
// line holds fewer.
bool splitFields(std::string_view line, std::array<std::string_view, kFieldsPerLine>& fields) {
  std::size_t pos = 0;
  for (int f = 0; f < kFieldsPerLine; ++f) {
    while (pos < line.size() && isDelimiter(line[pos])) ++pos;
    if (pos == line.size()) return false;
    const std::size_t start = pos;
    while (pos < line.size() && !isDelimiter(line[pos])) ++pos;
    fields[static_cast<std::size_t>(f)] = line.substr(start, pos - start);
  }
  return true;
}

// Calls visit(fields) for every data line of `input` with five fields, in file
// order; the first pass also counts the lines with fewer fields.
template <typename Visit>
void forEachDataLine(std::FILE* input, bool firstPass, GenotypeData& data, Visit visit) {
  std::array<std::string_view, kFieldsPerLine> fields;
  std::int32_t lineNumber = 0;
  std::string line;
  bool hadLineFeed = false;
  while (readLine(input, line, &hadLineFeed)) {
    ++lineNumber;
    if (isSkipped(line, hadLineFeed)) continue;
    if (!splitFields(line, fields)) {
      if (firstPass) {
        if (data.shortLineCount == 0) data.firstShortLine = lineNumber;
        ++data.shortLineCount;
      }
      continue;
    }
    if (firstPass) ++data.genotypeLines;
    visit(fields);
  }
}

// The first alleles of every marker, side by side: the name tables of
// thousands of markers lie all over memory, and looking each allele up there
// took half the time of loading a SNP file. A short name (at most 7 bytes) is
// packed with its length into one word, so two names are equal exactly when
// their words are; 0 marks an empty place, as no name is empty.
class ShortAlleleNames {
 public:
  void addMarker() { words_.emplace_back(); }

  // The allele's index in its marker's table, or 0 when the name is not among
  // the short names kept (it may still be in the table).
  std::int32_t find(std::size_t marker, std::string_view name) const {
    const std::uint64_t word = packed(name);
    if (word == 0) return 0;
    const Slot& slot = words_[marker];
    for (std::size_t i = 0; i < kKept; ++i) {
      if (slot[i] == word) return static_cast<std::int32_t>(i + 1);
    }
    return 0;
  }

  // Keeps `name`, the allele with this index in its marker's table.
  void keep(std::size_t marker, std::string_view name, std::int32_t index) {
    if (index >= 1 && static_cast<std::size_t>(index) <= kKept) {
      words_[marker][static_cast<std::size_t>(index - 1)] = packed(name);
    }
  }

 private:
  static constexpr std::size_t kKept = 4;
  static constexpr std::size_t kLongest = 7;
  using Slot = std::array<std::uint64_t, kKept>;

  static std::uint64_t packed(std::string_view name) {
    if (name.empty() || name.size() > kLongest) return 0;
    std::uint64_t word = static_cast<std::uint64_t>(name.size()) << (8 * kLongest);
    for (std::size_t i = 0; i < name.size(); ++i) {
      word |= static_cast<std::uint64_t>(static_cast<unsigned char>(name[i])) << (8 * i);
    }
    return word;
  }

  std::vector<Slot> words_;
};

// The allele's index in the marker's table, trying the short names first.
std::int32_t findAllele(const GenotypeData& data, const ShortAlleleNames& shortNames, std::size_t marker,
                        std::string_view name) {
  if (const std::int32_t index = shortNames.find(marker, name); index != 0) return index;
  return find(data.alleleNames[marker], name);
}

}  // namespace

Result<GenotypeData> loadGenotypeData(std::FILE* input,
                                      const std::function<void(const GenotypeData&)>& allocateRunStorage,
                                      TemporaryFileOpener openTemporary, const RunSizeCheck& checkRunSize) {
  GenotypeData data;
  const bool isStandardInput = input == stdin;
  // Standard input is spooled even when it is a redirected file: its start holds
  // the dialogue's answers, not data.
  const bool spooled = isStandardInput || std::fseek(input, 0, SEEK_CUR) != 0;
  std::FILE* source = input;
  if (spooled) {
    StreamSpool spool = spoolToTemporaryFile(input, openTemporary);
    if (!isStandardInput) std::fclose(input);
    if (spool.file == nullptr) {
      return Error{
          kExitFailure,
          std::string(isStandardInput ? "the data from standard input" : "the data") +
              " cannot be kept in a temporary file (in " P_tmpdir ") for their second reading: " + spool.failure};
    }
    source = spool.file;
  }

  // First pass: names and counts. The alleles of each marker are numbered in
  // a table of that marker, so marker names can hold any character.
  // Lines come grouped by individual with the markers in order: each look-up
  // first tries the name the line before suggests.
  std::int32_t lastIndividual = 0;
  std::int32_t lastPopulation = 0;
  std::int32_t lastMarker = 0;
  ShortAlleleNames shortNames;
  std::vector<unsigned> hetOrders;  // per marker, for its width: which of 0/1 and 1/0 occur
  forEachDataLine(source, true, data, [&](const auto& f) {
    lastIndividual = findNear(data.individualNames, f[0], lastIndividual);
    if (lastIndividual == 0) lastIndividual = insert(data.individualNames, f[0]);
    data.nIndividuals = std::max(data.nIndividuals, lastIndividual);
    lastPopulation = findNear(data.populationNames, f[1], lastPopulation);
    if (lastPopulation == 0) lastPopulation = insert(data.populationNames, f[1]);
    data.nPopulations = std::max(data.nPopulations, lastPopulation);
    std::int32_t marker = findNear(data.markerNames, f[2], lastMarker + 1);
    if (marker == 0) {
      marker = insert(data.markerNames, f[2]);
      data.nMarkers = std::max(data.nMarkers, marker);
      data.alleleNames.emplace_back();
      data.nalleles.push_back(0);
      shortNames.addMarker();
    }
    lastMarker = marker;
    const auto m = static_cast<std::size_t>(marker - 1);
    std::array<std::int32_t, 2> pair{};
    for (int field = 3; field <= 4; ++field) {
      const std::string_view name = f[static_cast<std::size_t>(field)];
      std::int32_t& index = pair[static_cast<std::size_t>(field - 3)];
      index = shortNames.find(m, name);
      if (index != 0) continue;
      NameTable& alleles = data.alleleNames[m];
      const std::int32_t before = alleles.count;
      index = insert(alleles, name);
      if (alleles.count != before) {
        shortNames.keep(m, name, index);
        ++data.nalleles[m];
        ++data.nMarkerAlleles;
      }
    }
    if (m == hetOrders.size()) hetOrders.push_back(0);
    if (pair[0] != pair[1] && pair[0] <= 2 && pair[1] <= 2) hetOrders[m] |= pair[0] < pair[1] ? 1u : 2u;
  });

  // All storage of the run, at its final size.
  data.popOf.assign(static_cast<std::size_t>(data.nIndividuals), 0);
  std::vector<GenotypeWidth> widths(static_cast<std::size_t>(data.nMarkers));
  for (std::size_t m = 0; m < widths.size(); ++m) widths[m] = widthFor(data.nalleles[m], hetOrders[m]);
  if (checkRunSize) {
    if (std::optional<Error> tooLarge = checkRunSize(data, storeBytesFor(widths, data.nIndividuals))) {
      std::fclose(source);  // the named file or the spool; standard input stays open
      return *tooLarge;
    }
  }
  layOutGenotypes(data, std::move(widths));
  if (allocateRunStorage) allocateRunStorage(data);

  // Second pass: the same lines again, now storing populations and genotypes.
  std::fseek(source, 0, SEEK_SET);
  // The allele tables are complete after the first pass; looking names up
  // (rather than inserting) keeps every index in range even if a named file
  // changed between the passes: such a line is passed over.
  lastIndividual = 0;
  lastPopulation = 0;
  lastMarker = 0;
  forEachDataLine(source, false, data, [&](const auto& f) {
    const std::int32_t individual = findNear(data.individualNames, f[0], lastIndividual);
    const std::int32_t population = findNear(data.populationNames, f[1], lastPopulation);
    const std::int32_t marker = findNear(data.markerNames, f[2], lastMarker + 1);
    if (individual == 0 || population == 0 || marker == 0) return;
    lastIndividual = individual;
    lastPopulation = population;
    lastMarker = marker;
    const auto m = static_cast<std::size_t>(marker - 1);
    const std::int32_t first = findAllele(data, shortNames, m, f[3]);
    const std::int32_t second = findAllele(data, shortNames, m, f[4]);
    if (first == 0 || second == 0) return;
    data.popOf[static_cast<std::size_t>(individual - 1)] = population - 1;
    setGenotype(data, individual - 1, marker - 1, Genotype{first - 1, second - 1});
  });
  std::fclose(source);  // the named file or the spool; standard input stays open
  return data;
}

}  // namespace ostrel
