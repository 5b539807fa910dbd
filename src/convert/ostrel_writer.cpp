#include "convert/ostrel_writer.h"

#include <set>

#include "convert/convert_error.h"
#include "convert/version.h"

namespace ostrel::convert {

namespace {

// A header line must stay one comment line: control characters would break it, and ostrel would
// read the part beyond 255 characters as a data line. Cuts on a UTF-8 character boundary.
std::string commentLine(std::string_view text) {
  std::string line = "% ";
  for (char c : text) line += (static_cast<unsigned char>(c) < 0x20 || c == '\x7f') ? ' ' : c;
  if (line.size() > kMaxOstrelLineLength) {
    std::size_t cut = kMaxOstrelLineLength;
    while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
    line.resize(cut);
  }
  line += '\n';
  return line;
}

}  // namespace

OstrelData renderOstrelData(const GenotypeTable& table, std::string_view sourceName) {
  OstrelData data;
  ConversionCounts& counts = data.counts;
  counts.individualsRead = table.individuals.size();
  counts.markers = table.markers.size();

  std::string& text = data.text;
  text += commentLine("converted by ostrel-convert " + std::string(converterVersion()) + " from " +
                      std::string(sourceName) + " (" + table.format + ")");
  for (const std::string& note : table.notes) text += commentLine(note);
  text += commentLine("fields: individual population marker allele1 allele2; missing genotypes have no line");

  std::set<std::string> populations;
  std::string line;
  for (const Individual& individual : table.individuals) {
    bool typed = false;
    for (std::size_t k = 0; k < individual.genotypes.size(); ++k) {
      const Genotype& genotype = individual.genotypes[k];
      if (!genotype.first && !genotype.second) {
        ++counts.genotypesMissing;
        continue;
      }
      if (!genotype.first || !genotype.second) {
        ++counts.genotypesHalfMissing;
        continue;
      }
      line = individual.name + ' ' + individual.population + ' ' + table.markers[k].name + ' ' + *genotype.first + ' ' +
             *genotype.second;
      if (line.size() > kMaxOstrelLineLength) {
        throw dataError(sourceName, individual.line,
                        "the ostrel line for individual " + inQuotes(individual.name) + " at marker " +
                            inQuotes(table.markers[k].name) + " would have " + std::to_string(line.size()) +
                            " characters; expected names short enough for ostrel's lines of at most " +
                            std::to_string(kMaxOstrelLineLength));
      }
      text += line;
      text += '\n';
      ++counts.genotypesWritten;
      typed = true;
    }
    if (typed) {
      ++counts.individualsWritten;
      populations.insert(individual.population);
    } else if (counts.firstUntypedIndividual.empty()) {
      counts.firstUntypedIndividual = individual.name;
    }
  }
  counts.populationsWritten = populations.size();
  return data;
}

}  // namespace ostrel::convert
