#pragma once

#include "convert/options.h"
#include "convert/text_source.h"

namespace ostrel::convert {

// Decides between GENEPOP and STRUCTURE from the content, and only when the evidence is clear:
//  - GENEPOP: a Pop line after at least one non-empty line below the title (the locus names),
//    and, if anything follows it, an individual line with a comma;
//  - STRUCTURE: no Pop line and no comma anywhere, and rows of at least two blank-separated
//    fields whose last field is a whole number (a first row of locus names excepted).
// Anything else throws a usage error that says what was seen and asks for --from.
SourceFormat detectFormat(const TextSource& source);

}  // namespace ostrel::convert
