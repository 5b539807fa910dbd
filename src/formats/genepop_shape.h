#pragma once

#include <span>
#include <string>
#include <string_view>

namespace ostrel {

// The layout that marks a text as GENEPOP, shared by the converter, which reads such files, and
// by ostrel, which points a user who gives it one to the converter.

// True when `line` starts a GENEPOP population: its first word is "pop" in any case and it holds
// no comma (an individual line always has one, so an individual called "Pop 3" stays one).
// `rest`, when given, receives the trimmed text after the word.
bool isGenepopPopLine(std::string_view line, std::string_view* rest = nullptr);

// Why `lines` (a file's lines without their ends, lines[0] the title) are not laid out as
// GENEPOP, as the end of a sentence for a message; empty when they are: a Pop line after the title
// and at least one non-empty line of locus names, and, if anything follows it, an individual line
// with a comma ("name, genotypes").
std::string genepopMismatch(std::span<const std::string> lines);

// Stronger evidence than genepopMismatch for a file nobody said is GENEPOP: the layout fits, and
// the first individual line after the first Pop line has genotypes that are all whole numbers of
// 4 or 6 digits, of one width. A data line of another format practically never passes this.
bool hasGenepopGenotypes(std::span<const std::string> lines);

}  // namespace ostrel
