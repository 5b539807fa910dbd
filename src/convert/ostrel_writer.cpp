/*
 * Renders a GenotypeTable as ostrel's text in memory and counts what was written or left out.
 * Comment lines come first, then a line for each genotype with both alleles, in the order of
 * individuals and then markers. Names are inserted as they stand, so they must already be free of
 * blanks, which separate the fields.
 */
#include "convert/ostrel_writer.h"

#include <set>

#include "convert/convert_error.h"
#include "convert/version.h"

namespace ostrel::convert {

std::string commentLine(std::string_view text) {
  std::string line = "% ";
  // A line break inside a title or file name would end the comment early, so control characters
  // become blanks. The cast keeps bytes above 0x7f, negative where char is signed, from counting
  // as controls.
  for (char c : text) line += (static_cast<unsigned char>(c) < 0x20 || c == '\x7f') ? ' ' : c;
  line += '\n';
  return line;
}

std::string provenanceLine(std::string_view sourceName, std::string_view format) {
  return commentLine("converted by ostrel-convert " + std::string(converterVersion()) + " from " +
                     std::string(sourceName) + " (" + std::string(format) + ")");
}

OstrelData renderOstrelData(const GenotypeTable& table, std::string_view sourceName) {
  OstrelData data;
  ConversionCounts& counts = data.counts;
  counts.individualsRead = table.individuals.size();
  counts.markers = table.markers.size();

  std::string& text = data.text;
  text += provenanceLine(sourceName, table.format);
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
      // One known allele is not enough for a line; the genotype is counted apart from the fully
      // missing ones.
      if (!genotype.first || !genotype.second) {
        ++counts.genotypesHalfMissing;
        continue;
      }
      line = individual.name + ' ' + individual.population + ' ' + table.markers[k].name + ' ' + *genotype.first + ' ' +
             *genotype.second;
      text += line;
      text += '\n';
      ++counts.genotypesWritten;
      typed = true;
    }
    // Individuals without a line, and populations made up only of them, stay out of the written
    // counts.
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
