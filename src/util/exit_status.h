#pragma once
// The exit statuses of both programs, ostrel and ostrel-convert, in one place:
// scripts tell "fix your data or disk" (1) from "fix your command" (2).

namespace ostrel {

constexpr int kExitSuccess = 0;
// ostrel: data unreadable, report unwritable, not enough memory, a failed draw.
// ostrel-convert: the input's content is not what its format requires.
constexpr int kExitFailure = 1;
// The command line is wrong; for ostrel-convert also a named file it cannot read or write.
constexpr int kExitUsage = 2;
// The interactive run ended at its final prompt with the report complete.
constexpr int kExitInteractiveDone = 8;

}  // namespace ostrel
