#include "run/parameter_dialogue.h"

#include <sys/stat.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "run/foreign_data_advice.h"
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

// One answer line; none when the input has ended.
std::optional<std::string> readAnswer(std::FILE* in) {
  std::string answer;
  if (!readLine(in, answer)) return std::nullopt;
  return answer;
}

// The input ended before the last question: the files the dialogue opened are closed again.
Error endOfAnswers(const RunParameters& params, std::FILE* in, std::FILE* console) {
  if (params.inputFile != in) std::fclose(params.inputFile);
  if (params.outputFile != console) std::fclose(params.outputFile);
  return Error{kExitFailure, "End of input: not all questions were answered."};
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

void settleSignificanceLevel(RunAnswers& answers, double level, std::FILE* console) {
  const auto resetTo = [&](const char* message) {
    std::fprintf(console, message, kDefaultLevel);
    std::fflush(console);
    answers.level = kDefaultLevel;
    answers.levelDivisor = kDefaultLevelDivisor;
  };
  const LevelDivisor rule = levelDivisorFor(level, answers.replications);
  if (rule.verdict == LevelVerdict::kOutsideZeroToOne) {
    return resetTo("\n Significance level must lie between 0 and 1 - set to %8.6f \n");
  }
  if (rule.verdict == LevelVerdict::kTooLow) {
    return resetTo("\n Significance level too low given the number of iterations - set to %8.6f \n");
  }
  answers.level = level;
  answers.levelDivisor = rule.divisor;
}

Result<RunParameters> askParameters(std::FILE* in, std::FILE* console) {
  RunParameters params;
  params.inputFile = in;        // until a data file is opened
  params.outputFile = console;  // until a report file is opened

  // 1. Data file: asked again, with its leading line end, until it opens.
  for (;;) {
    say(console, "\nName of input file (RETURN for stdin): ");
    const std::optional<std::string> name = readAnswer(in);
    if (!name) return endOfAnswers(params, in, console);
    if (name->empty()) {
      params.inputFile = in;
      break;
    }
    if (std::FILE* file = openDataFile(*name)) {
      // Another program's format would load as nonsense: refused like a file that is not there.
      if (const std::optional<std::string> advice = foreignDataAdvice(*name)) {
        std::fclose(file);
        std::fprintf(console, "\n Hint: %s\n", advice->c_str());
        continue;
      }
      params.inputFile = file;
      params.dataPath = *name;
      break;
    }
    std::fprintf(console, "Can't find data file named %s\n", name->c_str());
  }

  // 2. Report file: only this question is asked again.
  for (;;) {
    say(console, "Name of output file (RETURN for stdout): ");
    const std::optional<std::string> name = readAnswer(in);
    if (!name) return endOfAnswers(params, in, console);
    if (name->empty()) break;  // the report goes to the console
    if (std::FILE* file = isDataFile(*name, params.inputFile) ? nullptr : std::fopen(name->c_str(), "w")) {
      params.outputFile = file;
      break;
    }
    std::fprintf(console, "Can't create output file named %s\n", name->c_str());
  }

  // 3. Data listing: only the first character counts.
  say(console, "Print out data? ");
  const std::optional<std::string> listing = readAnswer(in);
  if (!listing) return endOfAnswers(params, in, console);
  params.listData = !listing->empty() && ((*listing)[0] == 'y' || (*listing)[0] == 'Y');

  // 4. Comment, cut to its limit in bytes; a UTF-8 character the cut would split goes whole.
  say(console, "Comment line to be included in output (max 100 characters): ");
  const std::optional<std::string> comment = readAnswer(in);
  if (!comment) return endOfAnswers(params, in, console);
  params.comment = cutWithoutSplitting(*comment, kMaxCommentLength);

  // 5. Generations into the past; the class count is one more.
  say(console, "Number of generations in past: ");
  const std::optional<std::string> generations = readAnswer(in);
  if (!generations) return endOfAnswers(params, in, console);
  if (!generations->empty()) {
    const std::int64_t classes = static_cast<std::int64_t>(readLeadingInteger(*generations)) + 1;
    if (classes > kMaxGenerations) {
      std::fprintf(console,
                   "\n *** Current maximum number of generations is: %d.\n %d generations will be considered.*** \n\n",
                   kMaxGenerationsInPast, kMaxGenerationsInPast);
      params.answers.generationClasses = kMaxGenerations;
    } else {
      params.answers.generationClasses = static_cast<std::int32_t>(classes);
    }
  }

  // 6. Replications.
  say(console, "Number of replications: ");
  const std::optional<std::string> replications = readAnswer(in);
  if (!replications) return endOfAnswers(params, in, console);
  std::int32_t& settled = params.answers.replications;
  if (!replications->empty()) {
    settled = readLeadingInteger(*replications);
    if (settled < kMinReplications) {
      std::fprintf(console,
                   "\n *** Current minimum number of replications is: %d.  %d replications will be carried out. \n\n",
                   kMinReplications, kMinReplications);
      settled = kMinReplications;
    } else if (settled > kMaxReplications) {
      std::fprintf(console,
                   "\n *** Current maximum number of replications is: %d.  %d replications will be carried out. \n\n",
                   kMaxReplications, kMaxReplications);
      settled = kMaxReplications;
    }
  }

  // 7. Significance level of the power tests.
  std::fprintf(console, "Significance level for power tests (default is %8.6f):", kDefaultLevel);
  std::fflush(console);
  const std::optional<std::string> level = readAnswer(in);
  if (!level) return endOfAnswers(params, in, console);
  if (!level->empty()) settleSignificanceLevel(params.answers, readLeadingDecimal(*level), console);

  std::fflush(console);
  return params;
}

}  // namespace ostrel
