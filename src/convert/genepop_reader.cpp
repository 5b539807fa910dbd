/*
 * Reads a GENEPOP text into a GenotypeTable in one forward pass: the title, the locus names, then
 * the blocks of individuals. A single line index runs through the last two stages, so the block
 * loop starts exactly on the Pop line where the locus loop stopped. One DigitWidth is shared by
 * all blocks, and population names are filled in only after the last line is read. Errors are
 * thrown on the spot, so a caller gets a full table or none.
 */
#include "convert/genepop_reader.h"

#include <string>

#include "convert/convert_error.h"
#include "formats/genepop_shape.h"
#include "util/text_fields.h"

namespace ostrel::convert {

namespace {

// One Pop block: where it starts and the name its line gives, if any.
struct PopulationBlock {
  std::size_t line = 0;
  std::string label;
  std::size_t firstIndividual = 0;  // index into GenotypeTable::individuals
  // Stays 0 when another Pop line or the end of the file follows directly; such a block still uses
  // up a number in pop1, pop2, ...
  std::size_t individualCount = 0;
};

// The digit width of the file's genotypes, fixed by the first one read: GENEPOP allows
// 4 or 6 digits but not a mix, and mixing would make "09" and "009" two different alleles.
struct DigitWidth {
  // 0 until the first genotype is accepted, then 4 or 6 for the rest of the file.
  std::size_t digits = 0;
  std::size_t line = 0;
};

// Zeros alone mean missing at either width: "00" and "000" give nullopt, while "010" is kept as
// that text.
std::optional<std::string> alleleOrMissing(std::string_view code) {
  if (code.find_first_not_of('0') == std::string_view::npos) return std::nullopt;
  return std::string(code);
}

// Checks run from general to specific: digits only, then the length, then agreement with the width
// fixed earlier, so each message can rely on the checks before it.
Genotype parseGenotype(const TextSource& source, std::size_t line, std::string_view token, const std::string& locus,
                       DigitWidth& width) {
  const std::string where = "genotype " + inQuotes(token) + " at locus " + inQuotes(locus);
  if (!isAllDigits(token)) {
    throw dataError(source.name, line,
                    where + " is not a number; expected 4 or 6 digits (2 or 3 per allele, 0 for missing)");
  }
  if (token.size() == 2 || token.size() == 3) {
    throw dataError(source.name, line,
                    "haploid " + where + " (" + std::to_string(token.size()) +
                        " digits); ostrel needs diploid genotypes of 4 or 6 digits");
  }
  if (token.size() != 4 && token.size() != 6) {
    throw dataError(
        source.name, line,
        where + " has " + std::to_string(token.size()) + " digits; expected 4 or 6 digits (2 or 3 per allele)");
  }
  // The first genotype of valid length sets the width, even a missing one: after "0000", a
  // "120134" is refused.
  if (width.digits == 0) {
    width = {token.size(), line};
  } else if (token.size() != width.digits) {
    throw dataError(source.name, line,
                    where + " has " + std::to_string(token.size()) + " digits, but the genotypes before it have " +
                        std::to_string(width.digits) + " (first at line " + std::to_string(width.line) +
                        "); expected the same number of digits throughout the file");
  }
  // The length is 4 or 6 here, so the halves are equal: "120134" gives "120" and "134".
  const std::size_t half = token.size() / 2;
  return Genotype{alleleOrMissing(token.substr(0, half)), alleleOrMissing(token.substr(half))};
}

// Needs at least one marker, as front() and back() are undefined on an empty vector; readGenepop
// refuses a file without loci before any individual is parsed.
std::string describeLocusLines(const GenotypeTable& table) {
  const std::size_t first = table.markers.front().line;
  const std::size_t last = table.markers.back().line;
  if (first == last) return "line " + std::to_string(first);
  return "lines " + std::to_string(first) + "-" + std::to_string(last);
}

Individual parseIndividual(const TextSource& source, std::size_t line, const GenotypeTable& table, DigitWidth& width) {
  const std::string_view text = source.lines[line - 1];
  // Only the first comma separates the name; a later one stays in the genotype text, where it is
  // refused.
  const std::size_t comma = text.find(',');
  if (comma == std::string_view::npos) {
    throw dataError(
        source.name, line,
        "expected an individual as 'name, genotypes' or a 'Pop' line; found no comma in " + inQuotes(trimBlanks(text)));
  }
  Individual individual;
  individual.name = std::string(trimBlanks(text.substr(0, comma)));
  individual.line = line;

  const std::vector<std::string_view> tokens = splitAtBlanks(text.substr(comma + 1));
  // Equal counts are what let the loop below pair tokens[k] with markers[k] without a bounds
  // check.
  if (tokens.size() != table.markers.size()) {
    throw dataError(source.name, line,
                    "found " + std::to_string(tokens.size()) + (tokens.size() == 1 ? " genotype" : " genotypes") +
                        " for individual " + inQuotes(individual.name) + "; expected " +
                        std::to_string(table.markers.size()) + ", one per locus named in " + describeLocusLines(table));
  }
  individual.genotypes.reserve(tokens.size());
  for (std::size_t k = 0; k < tokens.size(); ++k) {
    individual.genotypes.push_back(parseGenotype(source, line, tokens[k], table.markers[k].name, width));
  }
  return individual;
}

// Names the populations once all blocks are read, so first/last individual are known.
void namePopulations(GenotypeTable& table, const std::vector<PopulationBlock>& blocks, PopulationNaming naming) {
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    const PopulationBlock& block = blocks[b];
    // An empty block has no first or last individual to index. Skipping it leaves the numbering
    // alone: if block 2 of 3 is empty, the unnamed others are pop1 and pop3.
    if (block.individualCount == 0) continue;
    std::string name;
    if (naming == PopulationNaming::firstIndividual) {
      name = table.individuals[block.firstIndividual].name;
    } else if (naming == PopulationNaming::lastIndividual) {
      // With firstIndividual 3 and a count of 4, the last one is at index 6.
      name = table.individuals[block.firstIndividual + block.individualCount - 1].name;
    } else {
      name = block.label;
    }
    // This also covers an individual whose name is empty because its line starts with the comma.
    if (name.empty()) name = "pop" + std::to_string(b + 1);
    for (std::size_t k = 0; k < block.individualCount; ++k) {
      table.individuals[block.firstIndividual + k].population = name;
    }
  }
}

}  // namespace

GenotypeTable readGenepop(const TextSource& source, PopulationNaming naming) {
  GenotypeTable table;
  table.format = "GENEPOP";
  table.lastLine = source.lines.size();
  if (source.lines.empty()) {
    throw dataError(source.name, 0, "empty file; expected a GENEPOP title line, locus names and 'Pop' lines");
  }
  const std::string title(trimBlanks(source.lines[0]));
  if (!title.empty()) table.notes.push_back("GENEPOP title: " + title);

  // Locus names run from line 2 to the first Pop line.
  std::size_t index = 1;
  // Starting below the title keeps a title that reads like a Pop line from opening a block.
  for (; index < source.lines.size() && !isGenepopPopLine(source.lines[index]); ++index) {
    std::string_view text = source.lines[index];
    while (!text.empty()) {
      const std::size_t comma = text.find(',');
      // Without a comma the count is npos and substr takes the rest of the line. Empty pieces are
      // dropped, so "locA,,locB" names two loci.
      const std::string_view name = trimBlanks(text.substr(0, comma));
      if (!name.empty()) table.markers.push_back(Marker{std::string(name), index + 1});
      if (comma == std::string_view::npos) break;
      text.remove_prefix(comma + 1);
    }
  }
  if (index == source.lines.size()) {
    throw dataError(source.name, source.lines.size(),
                    "end of file without a 'Pop' line; expected the locus names after the title, then a line "
                    "'Pop' before each population");
  }
  if (table.markers.empty()) {
    throw dataError(source.name, index + 1,
                    "'Pop' line before any locus name; expected the locus names from line 2 on, one per line "
                    "or separated by commas");
  }

  std::vector<PopulationBlock> blocks;
  DigitWidth width;
  for (; index < source.lines.size(); ++index) {
    const std::size_t line = index + 1;
    std::string_view label;
    // True on the first pass, since the locus loop stopped at a Pop line; blocks is therefore
    // never empty when back() is used below.
    if (isGenepopPopLine(source.lines[index], &label)) {
      // The current size is the index the block's first individual will get.
      blocks.push_back(PopulationBlock{line, std::string(label), table.individuals.size(), 0});
      continue;
    }
    if (trimBlanks(source.lines[index]).empty()) continue;
    table.individuals.push_back(parseIndividual(source, line, table, width));
    ++blocks.back().individualCount;
  }
  namePopulations(table, blocks, naming);
  return table;
}

}  // namespace ostrel::convert
