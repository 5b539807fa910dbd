/*
 * Reads a PLINK 1 .bed with its .fam and .bim and streams the genotypes, block by block, to a
 * CallSink. readPlink loads both text tables whole, lets chooseSamples settle which .fam rows are
 * kept, and checks the .bed's magic bytes and exact size before the sink receives anything. The
 * sink then gets the samples, the number of markers, and each marker's raw bytes with the columns
 * to read from them. convertPlink runs the same reading with a LineWriter as the sink, after
 * writing the header.
 */
#include "convert/plink_reader.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "convert/call_lines.h"
#include "convert/convert_error.h"
#include "convert/converted_output.h"
#include "convert/ostrel_writer.h"
#include "convert/output_naming.h"
#include "convert/plink_codes.h"
#include "convert/sample_choice.h"
#include "convert/text_source.h"
#include "util/text_fields.h"

namespace ostrel::convert {

namespace {

// The first two bytes identify the format and the third the layout; readPlink checks them
// separately to give different messages.
constexpr std::array<unsigned char, 3> kMagic = {0x6c, 0x1b, 0x01};
constexpr std::string_view kDefaultPopulation = "pop1";
constexpr std::size_t kFamColumns = 6;
constexpr std::size_t kBimColumns = 6;
// Bounds the memory used for genotypes: with 1000 samples a marker takes 250 bytes, so a full
// block is 1,024,000 bytes.
constexpr std::size_t kBlockMarkers = 4096;  // markers read from the .bed at a time

// Drops the last four characters unseen, so the path must already end in .bed, in either case:
// "run.BED" gives "run.fam".
std::string withSuffix(const std::string& bedPath, const char* suffix) {
  return bedPath.substr(0, bedPath.size() - 4) + suffix;
}

std::string readWhole(const std::string& path, const char* what) {
  std::error_code ec;
  // Tested apart from opening, because on some platforms a directory can be opened as a stream and
  // fails only when read.
  if (std::filesystem::is_directory(path, ec)) {
    throw usageError("cannot read " + inQuotes(path) + ": it is a directory; expected " + what);
  }
  // Cleared so that a value left by an earlier call is not reported as the reason; a stream need
  // not set errno, hence the fallback text.
  errno = 0;
  std::ifstream file(path, std::ios::binary);
  if (!file.is_open()) {
    throw usageError("cannot read " + inQuotes(path) + ": " + (errno != 0 ? std::strerror(errno) : "cannot be opened"));
  }
  std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  if (file.bad()) throw usageError("cannot read " + inQuotes(path));
  return text;
}

// The lines of a .fam or .bim that hold something, each split into its fields, with its line number.
struct TableLine {
  std::size_t line = 0;
  std::vector<std::string> fields;
};

std::vector<TableLine> readTable(const std::string& path, std::size_t columns, const char* what, const char* layout) {
  const TextSource source = splitTextLines(path, readWhole(path, what), what);
  std::vector<TableLine> rows;
  rows.reserve(source.lines.size());
  for (std::size_t k = 0; k < source.lines.size(); ++k) {
    const std::string_view content = trimBlanks(source.lines[k]);
    // Empty lines are skipped but still counted, so k + 1 stays the line an editor shows.
    if (content.empty()) continue;
    const std::vector<std::string_view> fields = splitAtBlanks(content);
    if (fields.size() != columns) {
      throw dataError(path, k + 1,
                      std::to_string(fields.size()) + (fields.size() == 1 ? " field" : " fields") + "; expected " +
                          std::to_string(columns) + ": " + layout);
    }
    // The fields are views into `source`, which ends with this function, so the rows take copies.
    rows.push_back(TableLine{k + 1, std::vector<std::string>(fields.begin(), fields.end())});
  }
  return rows;
}

// `column` is needed beside the position in `kept`: once a sample is left out, the two differ, and
// the .bed's codes are found by column. `population` is an index into Samples::populations.
struct KeptSample {
  std::size_t column = 0;  // position in the .fam
  std::string name;
  std::size_t population = 0;
};

struct Samples {
  std::vector<KeptSample> kept;
  std::vector<std::string> populations;
};

// Checks every ID for repeats before the map is applied, so a repeat is an error even for samples
// the map leaves out. Map lookups use the ID as the .fam writes it; the name for ostrel is made
// afterwards.
Samples chooseSamples(const std::string& famPath, const std::vector<TableLine>& fam, const PlinkSettings& settings,
                      VcfCounts& counts) {
  std::unordered_map<std::string, std::size_t> firstLine;
  for (const TableLine& row : fam) {
    const auto [seen, isNew] = firstLine.try_emplace(row.fields[1], row.line);
    if (!isNew) {
      throw dataError(famPath, row.line,
                      "sample " + inQuotes(row.fields[1]) + " is named a second time (first at line " +
                          std::to_string(seen->second) + "); expected each individual ID once");
    }
  }
  Samples samples;
  counts.samples = fam.size();
  const PopulationMap* map = settings.populationMap;
  PopulationNumbers populations;
  // `column` counts rows, not lines, so an empty line in the .fam does not shift the samples
  // against the .bed.
  for (std::size_t column = 0; column < fam.size(); ++column) {
    const std::string& sample = fam[column].fields[1];
    const std::string withoutMap =
        settings.famPopulations ? blankFree(fam[column].fields[0]) : std::string(kDefaultPopulation);
    const std::optional<std::string> population = populationOfSample(sample, map, withoutMap, counts);
    if (!population) continue;
    // Populations are numbered here, after the skip above, so one whose samples are all left out
    // gets no number.
    samples.kept.push_back(
        KeptSample{column, keptSampleName(sample, column, counts), populations.numberOf(*population)});
  }
  samples.populations = std::move(populations.names);
  if (map != nullptr) {
    countMapNamesNotInFile(
        *map, [&](const std::string& name) { return firstLine.count(name) != 0; }, counts);
    if (samples.kept.empty()) {
      throw dataError(map->name, 0,
                      "none of the " + std::to_string(fam.size()) + " samples of " + inQuotes(famPath) +
                          " is named in the population map; expected the individual IDs of the .fam's second "
                          "column (its first is " +
                          inQuotes(fam.empty() ? std::string() : fam[0].fields[1]) + ")");
    }
  }
  // Runs on the kept samples alone, so a sample left out cannot force a number onto a kept one.
  makeNamesUnique(samples.kept, counts);
  counts.samplesConverted = samples.kept.size();
  counts.populationsInMap = samples.populations.size();
  return samples;
}

// The fields were split at blanks, so '*' is the one character left to deal with. It needs
// renameMarkers, whereas a repeated name is numbered either way. An ID of '.' on chromosome 1 at
// position 500 gives 1_500. A name both mapped and numbered counts in both counters.
std::string markerName(const std::string& bimPath, const TableLine& row, const PlinkSettings& settings,
                       UniqueNamer& namer, VcfCounts& counts) {
  std::string base = row.fields[1] != "." ? row.fields[1] : row.fields[0] + "_" + row.fields[3];
  if (base.find('*') != std::string::npos) {
    if (!settings.renameMarkers) {
      throw dataError(bimPath, row.line,
                      "marker name " + inQuotes(base) +
                          " contains a '*'; expected marker names without '*' (map it to '_' with --rename-markers)");
    }
    std::replace(base.begin(), base.end(), '*', '_');
    ++counts.markersMapped;
  }
  auto [name, renamed] = namer.give(base);
  if (renamed) ++counts.markersRenamed;
  // `name` is a structured binding, which a return does not move from by itself; std::move avoids
  // a copy.
  return std::move(name);
}

// Lets a unique_ptr close the .bed on each way out, including the throws. The pointer skips the
// deleter when it holds null, so a failed fopen needs no care here.
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

bool isPlinkBed(const std::string& path) {
  // The length must exceed 4, so a bare ".bed" without a prefix is refused.
  return path.size() > 4 && equalsIgnoringCase(std::string_view(path).substr(path.size() - 4), ".bed");
}

VcfCounts readPlink(const std::string& bedPath, const PlinkSettings& settings, CallSink& sink) {
  const std::string famPath = withSuffix(bedPath, ".fam");
  const std::string bimPath = withSuffix(bedPath, ".bim");
  VcfCounts counts;
  const std::vector<TableLine> fam = readTable(famPath, kFamColumns, "a PLINK .fam file of one sample per line",
                                               "family ID, individual ID, father, mother, sex, phenotype");
  if (fam.empty()) throw dataError(famPath, 0, "no samples; expected one line per individual of the .bed");
  const std::vector<TableLine> bim =
      readTable(bimPath, kBimColumns, "a PLINK .bim file of one marker per line",
                "chromosome, marker ID, genetic distance, position, first allele, second allele");
  const Samples samples = chooseSamples(famPath, fam, settings, counts);

  std::error_code ec;
  if (std::filesystem::is_directory(bedPath, ec)) {
    throw usageError("cannot read " + inQuotes(bedPath) + ": it is a directory; expected a PLINK .bed file");
  }
  errno = 0;
  std::unique_ptr<std::FILE, FileCloser> bed(std::fopen(bedPath.c_str(), "rb"));
  if (!bed) {
    throw usageError("cannot read " + inQuotes(bedPath) + ": " +
                     (errno != 0 ? std::strerror(errno) : "cannot be opened"));
  }
  // Rounded up to whole bytes for all samples of the .fam, kept or not: 5 samples take (5 + 3) / 4
  // = 2 bytes. With 10 markers the file must then hold 3 + 2 * 10 = 23 bytes.
  const std::uint64_t bytesPerMarker = (fam.size() + 3) / 4;
  const std::uint64_t expected = kMagic.size() + bytesPerMarker * bim.size();
  std::uint64_t size = 0;
  if (std::fseek(bed.get(), 0, SEEK_END) == 0) {
    const long end = std::ftell(bed.get());
    if (end >= 0) size = static_cast<std::uint64_t>(end);
    std::fseek(bed.get(), 0, SEEK_SET);
  }
  std::array<unsigned char, 3> magic{};
  const std::size_t got = std::fread(magic.data(), 1, magic.size(), bed.get());
  // Comes before the size checks, so a file of another kind is reported as such and not as
  // truncated.
  if (got < 2 || magic[0] != kMagic[0] || magic[1] != kMagic[1]) {
    throw dataError(bedPath, 0, "byte 0: not a PLINK 1 .bed file; expected the magic bytes 6c 1b");
  }
  if (got < 3 || magic[2] != kMagic[2]) {
    throw dataError(bedPath, 0,
                    got < 3 ? std::string("byte 2: the file ends after its magic bytes; expected 01 (SNP-major)")
                            : "byte 2: " + std::string(magic[2] == 0 ? "individual-major" : "an unknown") +
                                  " layout; expected 01 (SNP-major), as PLINK 1.9 and later write it");
  }
  const std::string shape = std::to_string(bim.size()) + " markers of " + inQuotes(bimPath) + " x " +
                            std::to_string(bytesPerMarker) + " bytes for the " + std::to_string(fam.size()) +
                            " samples of " + inQuotes(famPath);
  if (size < expected) {
    // Markers held completely. With 2 bytes a marker, a file of 8 bytes has (8 - 3) / 2 = 2 of
    // them, so it ends within marker 3, which is bim[2]. The division relies on the .fam not being
    // empty, checked above.
    const std::uint64_t whole = (size - kMagic.size()) / bytesPerMarker;
    throw dataError(bedPath, 0,
                    "byte " + std::to_string(size) + ": the file ends within marker " + std::to_string(whole + 1) +
                        " (" + inQuotes(bim[whole].fields[1]) + "), truncated; expected " + std::to_string(expected) +
                        " bytes: 3 + " + shape);
  }
  if (size > expected) {
    throw dataError(bedPath, 0,
                    "byte " + std::to_string(expected) + ": " + std::to_string(size - expected) +
                        " bytes beyond the last marker; expected " + std::to_string(expected) + " bytes: 3 + " + shape +
                        " (does the .bim have fewer lines than the .bed holds markers?)");
  }

  std::vector<std::string> names;
  std::vector<std::size_t> populationOf;
  // `names`, `populationOf` and later `columns` and `typed` all share the order of samples.kept;
  // index s means the same sample in each.
  for (const KeptSample& sample : samples.kept) {
    names.push_back(sample.name);
    populationOf.push_back(sample.population);
  }
  sink.samples(names, samples.populations, populationOf);
  sink.expectMarkers(bim.size());
  // Its `taken` stays empty because names are made while streaming: uniqueness comes from `given`,
  // in the .bim's order.
  UniqueNamer markerNamer;
  std::vector<std::uint8_t> typed(samples.kept.size(), 0);
  std::vector<bool> populationTyped(samples.populations.size(), false);
  std::vector<std::size_t> columns;
  for (const KeptSample& sample : samples.kept) columns.push_back(sample.column);
  // Every sample of the .fam kept, in its order: the .bed's bytes are the kept samples' own.
  bool allKept = columns.size() == fam.size();
  for (std::size_t s = 0; s < columns.size() && allKept; ++s) allKept = columns[s] == s;
  // Holds one entry per full group of four samples. It is empty when some samples are left out,
  // which makes the transfer into `typed` after the loop do nothing.
  std::vector<std::uint8_t> calledBytes(allKept ? columns.size() / 4 : 0, 0);
  std::vector<unsigned char> block;
  for (std::size_t first = 0; first < bim.size(); first += kBlockMarkers) {
    const std::size_t markers = std::min(kBlockMarkers, bim.size() - first);
    // The last block may be shorter; resizing makes the fread below ask for exactly what remains.
    block.resize(markers * bytesPerMarker);
    if (std::fread(block.data(), 1, block.size(), bed.get()) != block.size()) {
      throw dataError(bedPath, 0,
                      "reading failed at byte " + std::to_string(kMagic.size() + first * bytesPerMarker) +
                          "; expected " + std::to_string(expected) + " bytes");
    }
    for (std::size_t k = 0; k < markers; ++k) {
      const TableLine& row = bim[first + k];
      ++counts.records;
      ++counts.markers;
      const unsigned char* bytes = block.data() + k * bytesPerMarker;
      // `bytes` points into `block`, which the next round overwrites, so the pointer is good only
      // until then. markerName can throw here, after the sink has already taken earlier markers.
      sink.plinkMarker(markerName(bimPath, row, settings, markerNamer, counts), bytes, columns);
      std::size_t written = 0;
      std::size_t s = 0;
      if (allKept) {
        // Four samples a byte; which were ever called is gathered the same way.
        for (; s + 4 <= columns.size(); s += 4) {
          // For byte 0x54 the first sample has code 00 and the others 01, missing: this adds 1,
          // and the mask ORed in below is 0x03.
          written += kPlinkCalled[bytes[s >> 2]];
          calledBytes[s >> 2] = static_cast<std::uint8_t>(calledBytes[s >> 2] | kPlinkCalledMask[bytes[s >> 2]]);
        }
      }
      // Takes the samples the byte loop did not: with 6 kept of 6, it starts at s = 4 and never
      // reads the last byte's two unused codes. When samples are left out, it starts at 0 and
      // looks up each one's column.
      for (; s < columns.size(); ++s) {
        if (plinkCode(bytes, columns[s]) == kPlinkMissing) continue;
        ++written;
        typed[s] = 1;
      }
      // Relative to the kept samples; calls of samples left out count nowhere.
      counts.genotypesMissing += columns.size() - written;
      counts.genotypesWritten += written;
      if (written > 0) {
        ++counts.markersWritten;
      } else if (counts.firstUntypedMarker.empty()) {
        counts.firstUntypedMarker = row.fields[0] + ":" + row.fields[3];
      }
    }
  }
  // A sample's two mask bits are equal, so the lower one is enough. The up to three samples after
  // the last full group keep what the loop above set.
  for (std::size_t s = 0; s < calledBytes.size() * 4; ++s)
    typed[s] = (static_cast<unsigned>(calledBytes[s >> 2]) >> (2 * (s & 3))) & 1u;
  for (std::size_t s = 0; s < samples.kept.size(); ++s) {
    if (typed[s] != 0) {
      populationTyped[samples.kept[s].population] = true;
      // A population counts as written as soon as one of its samples has a call at some marker.
      ++counts.individualsWritten;
    } else if (counts.individualsUntyped++ == 0) {
      counts.firstUntypedIndividual = samples.kept[s].name;
    }
  }
  counts.populationsWritten =
      static_cast<std::size_t>(std::count(populationTyped.begin(), populationTyped.end(), true));
  return counts;
}

VcfCounts convertPlink(const std::string& bedPath, const PlinkSettings& settings, StagedFile& output) {
  std::string header = provenanceLine(bedPath, "PLINK");
  // The map is tested first, as in populationOfSample, so the header names the source actually
  // used when famPopulations is set too.
  if (settings.populationMap != nullptr) {
    header += commentLine("population map: " + settings.populationMap->name);
  } else if (settings.famPopulations) {
    header += commentLine("populations: the family IDs of the .fam");
  } else {
    header += commentLine("no population map: every sample in population " + std::string(kDefaultPopulation));
  }
  header += commentLine(
      "markers: the .bim's ID, or CHROM_POS where it is '.'; alleles: 0 = the .bim's second (reference), 1 = its "
      "first");
  header += commentLine("fields: individual population marker allele1 allele2; missing genotypes have no line");
  // Must precede readPlink, which sends lines to the same output as it goes.
  writeConverted(output, header);
  LineWriter lines(output);
  const VcfCounts counts = readPlink(bedPath, settings, lines);
  // Reached only when the whole set was read; an exception from readPlink passes it by.
  lines.flush();
  return counts;
}

}  // namespace ostrel::convert
