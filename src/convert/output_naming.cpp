/*
 * Rewrites the names in a genotype table in place so that ostrel's blank-separated lines can hold
 * them, and counts the changes. Where names must be unique, the cleaned names are first all put in
 * a UniqueNamer's `taken` and only then handed out through `give`, so a numbered name also avoids
 * names further down the table.
 */
#include "convert/output_naming.h"

#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include "convert/convert_error.h"
#include "util/text_fields.h"

namespace ostrel::convert {

namespace {

bool isForbiddenInMarker(char c) { return isBlank(c) || c == '*'; }

void nameIndividuals(GenotypeTable& table, NamingCounts& counts) {
  UniqueNamer namer;
  for (std::size_t k = 0; k < table.individuals.size(); ++k) {
    Individual& individual = table.individuals[k];
    std::string name = individualName(individual.name);
    // The position counts from 1 and includes named individuals: an empty third name becomes ind3.
    // If another individual is really called ind3, the later of the two is numbered ind3_2 below.
    if (name.empty()) {
      name = "ind" + std::to_string(k + 1);
      ++counts.individualsUnnamed;
    } else if (name != individual.name) {
      ++counts.namesMadeBlankFree;
    }
    individual.name = std::move(name);
    namer.taken.insert(individual.name);
  }
  // Needs the finished loop above: for A, A, A_2 the second A finds A_2 taken and becomes A_3, and
  // the third keeps A_2.
  for (Individual& individual : table.individuals) {
    auto [name, renamed] = namer.give(individual.name);
    if (renamed) ++counts.individualsRenamed;
    individual.name = std::move(name);
  }
}

void namePopulations(GenotypeTable& table, NamingCounts& counts) {
  std::set<std::string> changed;  // count each population once, not once per member
  for (Individual& individual : table.individuals) {
    std::string name = blankFree(individual.population);
    if (name != individual.population) {
      // The old name is stored before the next line overwrites it. Names are not made unique here,
      // since individuals share a population.
      changed.insert(individual.population);
      individual.population = std::move(name);
    }
  }
  counts.namesMadeBlankFree += changed.size();
}

void nameMarkers(GenotypeTable& table, std::string_view sourceName, bool renameMarkers, NamingCounts& counts) {
  std::map<std::string, std::size_t> firstLine;
  for (const Marker& marker : table.markers) {
    const auto bad = std::find_if(marker.name.begin(), marker.name.end(), isForbiddenInMarker);
    if (bad != marker.name.end() && !renameMarkers) {
      const std::string what = *bad == '*' ? "a '*'" : (*bad == '\t' ? "a tab" : "a blank");
      throw dataError(sourceName, marker.line,
                      "marker name " + inQuotes(marker.name) + " contains " + what +
                          "; expected marker names without blanks, tabs or '*' (give one locus name per line or "
                          "separate them by commas, or map these characters to '_' with --rename-markers)");
    }
    // try_emplace keeps the first marker's line when the name is already there, which is the line
    // the message needs.
    const auto [previous, isNew] = firstLine.try_emplace(marker.name, marker.line);
    if (!isNew && !renameMarkers) {
      throw dataError(sourceName, marker.line,
                      "marker name " + inQuotes(marker.name) + " is given twice (first at line " +
                          std::to_string(previous->second) +
                          "); expected each locus named once (or give --rename-markers to number repeats)");
    }
  }
  if (!renameMarkers) return;

  // Names that were fine keep them; a mapped name that lands on one of them gets the suffix.
  UniqueNamer namer;
  std::vector<std::string> names;
  std::vector<bool> mapped;
  for (const Marker& marker : table.markers) {
    std::string name = marker.name;
    std::replace_if(name.begin(), name.end(), isForbiddenInMarker, '_');
    namer.taken.insert(name);
    mapped.push_back(name != marker.name);
    names.push_back(std::move(name));
  }
  // Unchanged names are handed out in the first pass, mapped ones in the second. With "a*b" before
  // "a_b", the second marker gets a_b first, and "a*b" then becomes a_b_2.
  for (const bool pass : {false, true}) {
    for (std::size_t k = 0; k < table.markers.size(); ++k) {
      if (mapped[k] != pass) continue;
      std::string name = namer.give(names[k]).first;
      if (name != table.markers[k].name) ++counts.markersRenamed;
      table.markers[k].name = std::move(name);
    }
  }
}

}  // namespace

std::string blankFree(std::string_view name) {
  std::string text(name);
  // A VCF header can hand over a name with a line break in it, which would end ostrel's line.
  std::replace_if(
      text.begin(), text.end(), [](char c) { return isBlank(c) || c == '\n'; }, '_');
  return text;
}

std::string individualName(std::string_view name) {
  std::string text = blankFree(name);
  // The empty test must come first, as front() needs a character. "%a b" ends as "_a_b".
  if (!text.empty() && text.front() == '%') text.front() = '_';
  return text;
}

std::pair<std::string, bool> UniqueNamer::give(const std::string& base) {
  if (given.insert(base).second) return {base, false};
  // Remembers where the last search for this base ended, so many repeats don't try _2, _3 and so
  // on from the start each time.
  std::size_t& suffix = nextSuffix.try_emplace(base, 2).first->second;
  for (;; ++suffix) {
    std::string candidate = base + "_" + std::to_string(suffix);
    if (taken.count(candidate) == 0 && given.insert(candidate).second) {
      ++suffix;
      return {candidate, true};
    }
  }
}

NamingCounts applyOstrelNaming(GenotypeTable& table, std::string_view sourceName, bool renameMarkers) {
  NamingCounts counts;
  // Markers go first because this is the step that throws for a bad name, and it does so before
  // any name in the table has changed.
  nameMarkers(table, sourceName, renameMarkers, counts);
  nameIndividuals(table, counts);
  namePopulations(table, counts);
  return counts;
}

}  // namespace ostrel::convert
