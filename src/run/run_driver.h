#pragma once

namespace ostrel {

// One whole run: the dialogue, loading, counts, the pairwise power analysis
// and the individual tests, with the frame of the report around them; ends
// through the final prompt and never returns.
[[noreturn]] void runOstrel();

}  // namespace ostrel
