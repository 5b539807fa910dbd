/*
 * Holds the fixed texts that writeRunReport prints as they stand: the banner after the data
 * listing, the separator around the pair tests and the power tables, and the closing lines,
 * reached only without a failed draw.
 */
#pragma once

namespace ostrel {

// The fixed texts around the sections of the report.
inline constexpr const char* kSeparator =
    "\n\n\n ********************************************************************\n\n\n";
inline constexpr const char* kBanner =
    "\n\n ********************************************************************"
    "\n ************ ostrel: testing for immigrant ancestry ****************"
    "\n ********************************************************************\n\n";
inline constexpr const char* kClosing =
    "\n\n\n ********************************************************************"
    "\n ****************** end of output for ostrel ************************"
    "\n ********************************************************************\n\n";

}  // namespace ostrel
