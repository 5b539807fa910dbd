#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "convert/genotype_table.h"

namespace ostrel::convert {

// What applyOstrelNaming changed, for the summary on standard error.
struct NamingCounts {
  std::size_t individualsRenamed = 0;  // duplicates that became name_2, name_3, ...
  std::size_t namesMadeBlankFree = 0;  // individual or population names whose blanks became '_'
  std::size_t individualsUnnamed = 0;  // empty names that became ind<position>
  std::size_t markersRenamed = 0;      // only with --rename-markers
};

// The name with every blank, tab, line break or other white space replaced by '_': ostrel splits
// fields and lines there.
std::string blankFree(std::string_view name);

// An individual's name as ostrel can read it: blankFree, and a leading '%' (which would make the
// line a comment) replaced by '_'. Empty stays empty.
std::string individualName(std::string_view name);

// Hands out name, name_2, name_3, ... for each base name in turn, skipping every name in `taken`
// (names the file itself uses) so a made-up name never collides with a real one further on.
struct UniqueNamer {
  std::unordered_set<std::string> taken;
  std::unordered_set<std::string> given;
  std::unordered_map<std::string, std::size_t> nextSuffix;

  // Returns the name to use and whether it differs from `base`.
  std::pair<std::string, bool> give(const std::string& base);
};

// Makes the table's names safe for ostrel, whose data lines are split at blanks and where a later
// line for the same individual overwrites an earlier one:
//  - individual and population names lose their blanks (blankFree); an individual name that
//    would begin with '%' gets '_' in its place, since ostrel skips such lines as comments; an
//    empty individual name becomes ind<position in the file>;
//  - a repeated individual name becomes name_2, name_3, ... in file order, never taking a name
//    that another individual of the file already has;
//  - a marker name with a blank, a tab or '*' (ostrel's key separator), or one named twice, is a
//    data error naming its line, unless `renameMarkers`: then those characters become '_' and a
//    repeat gets _2, _3, ... (names that needed no change keep theirs, mapped ones yield).
NamingCounts applyOstrelNaming(GenotypeTable& table, std::string_view sourceName, bool renameMarkers);

}  // namespace ostrel::convert
