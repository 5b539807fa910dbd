#include "run/parameter_dialogue.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>

#include "run/final_prompt.h"
#include "util/file_identity.h"
#include "util/line_reader.h"
#include "util/number_reading.h"
#include "util/utf8_cut.h"

namespace ostrel {
namespace {

void say(std::FILE* console, const char* text) {
  std::fputs(text, console);
  std::fflush(console);
}

std::string readAnswer(std::FILE* in, std::FILE* console) {
  std::string answer;
  if (!readLine(in, answer)) {
    say(console, "\n *** End of input: not all questions were answered. ***\n");
    std::exit(kExitStatusFailure);
  }
  return answer;
}

// A name that opens but is no readable file (a directory) counts as not found.
std::FILE* openDataFile(const std::string& name) {
  std::FILE* file = std::fopen(name.c_str(), "r");
  if (!file) return nullptr;
  struct stat info {};
  if (fstat(fileno(file), &info) != 0 || S_ISDIR(info.st_mode)) {
    std::fclose(file);
    return nullptr;
  }
  return file;
}

// A report named like the data file would empty that file before it is read:
// such a name counts as one that cannot be created.
bool isDataFile(const std::string& name, std::FILE* data) {
  return sameFile(identifyPath(name), identifyOpenFile(fileno(data)));
}

}  // namespace

void settleSignificanceLevel(RunParameters& params, double alpha, std::FILE* console) {
  const auto resetTo = [&](const char* message) {
    std::fprintf(console, message, kDefaultAlpha);
    std::fflush(console);
    params.alpha = kDefaultAlpha;
    params.alphaDivisor = kDefaultAlphaDivisor;
  };
  const AlphaDivisor rule = alphaDivisorFor(alpha, params.replications);
  if (rule.verdict == AlphaVerdict::kOutsideZeroToOne) {
    return resetTo("\n Significance level must lie between 0 and 1 - set to %8.6f \n");
  }
  if (rule.verdict == AlphaVerdict::kTooLow) {
    return resetTo("\n Significance level too low given the number of iterations - set to %8.6f \n");
  }
  params.alpha = alpha;
  params.alphaDivisor = rule.divisor;
}

RunParameters askParameters(std::FILE* in, std::FILE* console) {
  RunParameters params;

  // 1. Data file: asked again, with its leading line end, until it opens.
  for (;;) {
    say(console, "\nName of input file (RETURN for stdin): ");
    const std::string name = readAnswer(in, console);
    if (name.empty()) {
      params.inputFile = in;
      break;
    }
    if (std::FILE* file = openDataFile(name)) {
      params.inputFile = file;
      params.dataPath = name;
      break;
    }
    std::fprintf(console, "Can't find data file named %s\n", name.c_str());
  }

  // 2. Report file: only this question is asked again.
  for (;;) {
    say(console, "Name of output file (RETURN for stdout): ");
    const std::string name = readAnswer(in, console);
    if (name.empty()) {
      params.outputFile = console;
      break;
    }
    if (std::FILE* file = isDataFile(name, params.inputFile) ? nullptr : std::fopen(name.c_str(), "w")) {
      params.outputFile = file;
      break;
    }
    std::fprintf(console, "Can't create output file named %s\n", name.c_str());
  }

  // 3. Data listing: only the first character counts.
  say(console, "Print out data? ");
  const std::string listing = readAnswer(in, console);
  params.printData = (!listing.empty() && (listing[0] == 'y' || listing[0] == 'Y')) ? 1 : 0;

  // 4. Comment, cut to its limit in bytes; a UTF-8 character the cut would split goes whole.
  say(console, "Comment line to be included in output (max 100 characters): ");
  params.comment = cutWithoutSplitting(readAnswer(in, console), kMaxCommentLength);

  // 5. Generations into the past; the class count is one more.
  say(console, "Number of generations in past: ");
  const std::string generations = readAnswer(in, console);
  if (!generations.empty()) {
    const std::int64_t classes = static_cast<std::int64_t>(readLeadingInteger(generations)) + 1;
    if (classes > kMaxGenerations) {
      std::fprintf(console,
                   "\n *** Current maximum number of generations is: %d.\n %d generations will be considered.*** \n\n",
                   kMaxGenerationsInPast, kMaxGenerationsInPast);
      params.generationClasses = kMaxGenerations;
    } else {
      params.generationClasses = static_cast<std::int32_t>(classes);
    }
  }

  // 6. Replications.
  say(console, "Number of replications: ");
  const std::string replications = readAnswer(in, console);
  if (!replications.empty()) {
    params.replications = readLeadingInteger(replications);
    if (params.replications < kMinReplications) {
      std::fprintf(console,
                   "\n *** Current minimum number of replications is: %d.  %d replications will be carried out. \n\n",
                   kMinReplications, kMinReplications);
      params.replications = kMinReplications;
    } else if (params.replications > kMaxReplications) {
      std::fprintf(console,
                   "\n *** Current maximum number of replications is: %d.  %d replications will be carried out. \n\n",
                   kMaxReplications, kMaxReplications);
      params.replications = kMaxReplications;
    }
  }

  // 7. Significance level of the power tests.
  std::fprintf(console, "Significance level for power tests (default is %8.6f):", kDefaultAlpha);
  std::fflush(console);
  const std::string level = readAnswer(in, console);
  if (!level.empty()) settleSignificanceLevel(params, readLeadingDecimal(level), console);

  std::fflush(console);
  return params;
}

}  // namespace ostrel
