/*
 * Judges whether lines are laid out as GENEPOP by finding the first Pop line, then the first
 * individual below it. The layout check returns a message that is empty on success; the genotype
 * check runs it first and relies on that empty result before it looks at the individual's numbers.
 * Only that one individual is examined, so later lines have no influence on the verdict.
 */
#include "formats/genepop_shape.h"

#include <optional>

#include "util/text_fields.h"

namespace ostrel {

namespace {

constexpr std::string_view kPopWord = "pop";

// The index of the first Pop line below the title, if any.
std::optional<std::size_t> firstPopLine(std::span<const std::string> lines) {
  // Starts at 1 so that a title reading "Pop" is not taken for a population.
  for (std::size_t k = 1; k < lines.size(); ++k) {
    if (isGenepopPopLine(lines[k])) return k;
  }
  return std::nullopt;
}

// The index of the first line after `popLine` that is neither empty nor another Pop line.
std::optional<std::size_t> firstIndividualLine(std::span<const std::string> lines, std::size_t popLine) {
  for (std::size_t k = popLine + 1; k < lines.size(); ++k) {
    const std::string_view text = trimBlanks(lines[k]);
    // Passing over further Pop lines lets an empty first population through.
    if (!text.empty() && !isGenepopPopLine(text)) return k;
  }
  return std::nullopt;
}

}  // namespace

bool isGenepopPopLine(std::string_view line, std::string_view* rest) {
  const std::string_view text = trimBlanks(line);
  if (text.size() < kPopWord.size() || !equalsIgnoringCase(text.substr(0, kPopWord.size()), kPopWord)) return false;
  // A blank or the end must follow the word: "Pop North" counts, "Population" does not.
  if (text.size() > kPopWord.size() && !isBlank(text[kPopWord.size()])) return false;
  if (text.find(',') != std::string_view::npos) return false;
  if (rest != nullptr) *rest = trimBlanks(text.substr(kPopWord.size()));
  return true;
}

std::string genepopMismatch(std::span<const std::string> lines) {
  const std::optional<std::size_t> popLine = firstPopLine(lines);
  if (!popLine) return "it has no 'Pop' line after a title and locus names (as GENEPOP has)";
  bool lociSeen = false;
  for (std::size_t k = 1; k < *popLine; ++k) {
    if (!trimBlanks(lines[k]).empty()) lociSeen = true;
  }
  if (!lociSeen) {
    return "its 'Pop' line at line " + std::to_string(*popLine + 1) + " has no locus names before it";
  }
  const std::optional<std::size_t> individual = firstIndividualLine(lines, *popLine);
  // Lines that end after the Pop line pass here; hasGenepopGenotypes turns them down.
  if (individual && lines[*individual].find(',') == std::string::npos) {
    return "line " + std::to_string(*individual + 1) +
           " after its 'Pop' line has no comma (GENEPOP individuals are 'name, genotypes')";
  }
  return {};
}

bool hasGenepopGenotypes(std::span<const std::string> lines) {
  if (!genepopMismatch(lines).empty()) return false;
  // An empty mismatch means that a Pop line exists and that the individual found has a comma, so
  // the dereference here and the search for the comma below both succeed.
  const std::optional<std::size_t> individual = firstIndividualLine(lines, *firstPopLine(lines));
  if (!individual) return false;
  const std::string_view text = lines[*individual];
  const std::vector<std::string_view> genotypes = splitAtBlanks(text.substr(text.find(',') + 1));
  if (genotypes.empty()) return false;
  for (const std::string_view genotype : genotypes) {
    // "0102 0304" passes; "0102 010203" fails because the widths differ.
    const bool fourOrSix = genotype.size() == 4 || genotype.size() == 6;
    if (!isAllDigits(genotype) || !fourOrSix || genotype.size() != genotypes.front().size()) return false;
  }
  return true;
}

}  // namespace ostrel
