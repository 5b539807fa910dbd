// Helpers shared by the converter's fuzz targets: a fault must come back as a
// data error naming the input, and what the converter writes must load in
// ostrel exactly as the converter counted it.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "convert/convert_error.h"
#include "convert/genotype_table.h"
#include "convert/ostrel_writer.h"
#include "convert/output_naming.h"
#include "data/genotype_loader.h"
#include "fuzz_support.h"
#include "util/error.h"

namespace ostrel::fuzz {

// A reader's refusal: a data error whose message starts with the input's name
// and says something after it.
inline void checkDataError(const convert::ConvertError& error, std::string_view source) {
  const std::string& message = error.error().message;
  const bool named = message.size() > source.size() + 2 && message.compare(0, source.size(), source) == 0 &&
                     message[source.size()] == ':';
  const bool oneLine = message.find_first_of("\n\r") == std::string::npos;
  if (error.status() == kExitFailure && named && oneLine) return;
  std::fprintf(stderr, "\nthe message: %s\n", message.c_str());
  check(error.status() == kExitFailure, "a reader's refusal is not a data error");
  check(named, "a reader's refusal does not start with the input's name");
  fail("a reader's message spans lines");
}

// What the converter says it wrote.
struct WrittenCounts {
  std::size_t genotypes = 0;
  std::size_t individuals = 0;
  std::size_t populations = 0;
  std::size_t markers = 0;
};

// Loads `text` as ostrel would and checks that nothing was lost or merged on
// the way: every line a genotype, each of its own individual and marker, and
// as many individuals, populations and markers as the converter counted.
inline void checkLoadsAsWritten(const std::string& text, const WrittenCounts& written) {
  std::FILE* stream = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
  if (!stream) fail("cannot open a stream over the converted data");
  const Result<GenotypeData> loaded = loadGenotypeData(stream);
  check(static_cast<bool>(loaded), "the converted data cannot be loaded");
  const GenotypeData& data = *loaded;
  if (written.genotypes > 0) checkLoadedData(data);
  check(data.shortLineCount == 0, "a converted line has fewer than five fields");
  check(data.genotypeLines == static_cast<std::int64_t>(written.genotypes),
        "ostrel reads another number of genotype lines than were written");
  std::size_t typed = 0;
  for (std::int32_t i = 0; i < data.nIndividuals; ++i) {
    for (std::int32_t m = 0; m < data.nMarkers; ++m) typed += isTyped(data, i, m) ? 1 : 0;
  }
  check(typed == written.genotypes, "two converted lines give the same individual and marker");
  check(static_cast<std::size_t>(data.nIndividuals) == written.individuals,
        "ostrel finds another number of individuals than were written");
  check(static_cast<std::size_t>(data.nPopulations) == written.populations,
        "ostrel finds another number of populations than were written");
  check(static_cast<std::size_t>(data.nMarkers) == written.markers,
        "ostrel finds another number of markers than were written");
}

// The converter's path after a text reader: ostrel's naming rules, then the
// rendered data, which must load as counted. A naming refusal is a data error.
inline void checkTableConverts(convert::GenotypeTable& table, std::string_view source, bool renameMarkers) {
  if (table.individuals.empty()) return;  // refused by the run before naming
  try {
    convert::applyOstrelNaming(table, source, renameMarkers);
  } catch (const convert::ConvertError& error) {
    checkDataError(error, source);
    return;
  }
  const convert::OstrelData data = convert::renderOstrelData(table, source);
  WrittenCounts written{data.counts.genotypesWritten, data.counts.individualsWritten, data.counts.populationsWritten,
                        0};
  for (std::size_t m = 0; m < table.markers.size(); ++m) {
    for (const convert::Individual& individual : table.individuals) {
      const convert::Genotype& genotype = individual.genotypes[m];
      if (genotype.first && genotype.second) {
        ++written.markers;
        break;
      }
    }
  }
  checkLoadsAsWritten(data.text, written);
}

}  // namespace ostrel::fuzz
