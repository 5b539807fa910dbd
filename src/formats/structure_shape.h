#pragma once

#include <optional>
#include <span>
#include <string>

namespace ostrel {

// The layout that marks a text as a STRUCTURE file, for ostrel, which points a user who gives it
// one to the converter, and what the converter must be told of its columns.
struct StructureShape {
  bool oneRow = false;       // each label on one row (both alleles side by side), not two
  bool markerNames = false;  // a first row of locus names
  bool popFlag = false;      // a third column of one value throughout, 0 or 1: most likely POPFLAG
};

// `lines` (a file's first lines without their ends) as a STRUCTURE file, when the evidence is
// clear: at least four rows after an optional first row of names with fewer fields, all of one
// width of at least six fields, every field after the first a whole number, and the first
// field, the label, either on two rows in a row (the default layout) or on one row each. ostrel's
// own data never look so: an individual has a line for every marker it is typed at, and five
// fields are all it needs (a file that adds numeric columns and types every individual at one
// or two markers would be taken for STRUCTURE; none is known). Comment lines ("%") rule it out.
std::optional<StructureShape> recogniseStructure(std::span<const std::string> lines);

}  // namespace ostrel
