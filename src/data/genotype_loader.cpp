#include "data/genotype_loader.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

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

}  // namespace

Result<GenotypeData> loadGenotypeData(std::FILE* input,
                                      const std::function<void(const GenotypeData&)>& allocateRunStorage,
                                      TemporaryFileOpener openTemporary) {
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
    }
    lastMarker = marker;
    const auto m = static_cast<std::size_t>(marker - 1);
    for (int field = 3; field <= 4; ++field) {
      NameTable& alleles = data.alleleNames[m];
      const std::int32_t before = alleles.count;
      insert(alleles, f[static_cast<std::size_t>(field)]);
      if (alleles.count != before) {
        ++data.nalleles[m];
        ++data.nMarkerAlleles;
      }
    }
  });

  // All storage of the run, at its final size.
  const std::size_t cells = static_cast<std::size_t>(data.nIndividuals) * static_cast<std::size_t>(data.nMarkers);
  data.popOf.assign(static_cast<std::size_t>(data.nIndividuals), 0);
  data.genotype.assign(cells, Genotype{});
  data.typed.assign(cells, 0);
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
    const NameTable& alleles = data.alleleNames[static_cast<std::size_t>(marker - 1)];
    const std::int32_t first = find(alleles, f[3]);
    const std::int32_t second = find(alleles, f[4]);
    if (first == 0 || second == 0) return;
    const std::size_t at = cell(data, individual - 1, marker - 1);
    data.popOf[static_cast<std::size_t>(individual - 1)] = population - 1;
    data.genotype[at] = Genotype{first - 1, second - 1};
    data.typed[at] = 1;
  });
  std::fclose(source);  // the named file or the spool; standard input stays open
  return data;
}

}  // namespace ostrel
