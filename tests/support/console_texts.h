/*
 * Holds the expected console output as constants that tests can compare or join into longer
 * transcripts. Blanks, line feeds and punctuation are part of each text, so an edit here changes
 * what a test demands of the program. The constants are inline, so test files that include this
 * header share one object for each.
 */
#pragma once
// The console texts of the program, word for word, for end-to-end expectations.
#include <string>

namespace ostrel::testing {

// The prompts, each written before its answer is read.
inline const std::string kAskData = "\nName of input file (RETURN for stdin): ";
inline const std::string kAskReport = "Name of output file (RETURN for stdout): ";
inline const std::string kAskListing = "Print out data? ";
inline const std::string kAskComment = "Comment line to be included in output (max 100 characters): ";
inline const std::string kAskGenerations = "Number of generations in past: ";
inline const std::string kAskReplications = "Number of replications: ";
// Unlike the other prompts, this one ends at the colon, with no blank after it.
inline const std::string kAskLevel = "Significance level for power tests (default is 0.050000):";
// The prompts joined in the order they are asked, with no answers between them. It must stay below
// the seven constants it joins, which have to be initialised first.
inline const std::string kAllQuestions =
    kAskData + kAskReport + kAskListing + kAskComment + kAskGenerations + kAskReplications + kAskLevel;
inline const std::string kQuitPrompt = "\ntype \"quit\" to close program>>  ";

// Messages of the dialogue.
inline const std::string kGenerationsCut =
    "\n *** Current maximum number of generations is: 4.\n 4 generations will be considered.*** \n\n";
// The limit is spelled out in the text, here and in the two replication messages, so a new limit
// in the program needs a new text here.
inline const std::string kReplicationsRaised =
    "\n *** Current minimum number of replications is: 100.  100 replications will be carried out. \n\n";
inline const std::string kReplicationsCut =
    "\n *** Current maximum number of replications is: 10000.  10000 replications will be carried out. \n\n";
inline const std::string kLevelTooLow =
    "\n Significance level too low given the number of iterations - set to 0.050000 \n";
inline const std::string kLevelOutside = "\n Significance level must lie between 0 and 1 - set to 0.050000 \n";

// Other messages.
inline const std::string kEndOfInput = "\n *** End of input: not all questions were answered. ***\n";
inline const std::string kReportFailed = "\n *** Error: the report could not be written completely. ***\n";
inline const std::string kCompleted = "\n\n\n Ostrel has completed its run successfully. \n\n\n";

// Progress messages, written while the report goes to a file.
inline const std::string kReading = "\n Reading data file ... \n";
inline const std::string kWriting = "\n Writing out data ... \n";
inline const std::string kCounting = "\n Counting markers and calculating power for population pairs ... \n";
inline const std::string kStarting = "\n Starting analyses for individuals ... \n";

}  // namespace ostrel::testing
