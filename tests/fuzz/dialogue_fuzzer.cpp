// Fuzz target: any bytes as the answers typed at the seven questions. The
// dialogue runs inside a private scratch directory (every '/' of the input
// becomes '_', so a name can open or create files only there), and enough
// empty lines follow the input that every question gets an answer: the
// dialogue must then return, with every parameter within its range.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "run/parameter_dialogue.h"

namespace {

using namespace ostrel;

// One line end to close an unfinished last answer, then one empty answer for
// each of the seven questions.
constexpr const char* kEmptyAnswers = "\n\n\n\n\n\n\n\n";

fuzz::Sandbox* sandbox = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::pinArtifactPrefix(argc, argv);
  static fuzz::Sandbox scratch;
  sandbox = &scratch;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string answers = fuzz::confined(data, size) + kEmptyAnswers;
  std::FILE* in = fmemopen(const_cast<char*>(answers.data()), answers.size(), "r");
  char* consoleText = nullptr;
  std::size_t consoleSize = 0;
  std::FILE* console = open_memstream(&consoleText, &consoleSize);
  if (!in || !console) fuzz::fail("cannot open the dialogue streams");

  sandbox->enter();
  const Result<RunParameters> asked = askParameters(in, console);
  if (!asked) fuzz::fail("the answers ended before the last question");
  const RunParameters& params = *asked;
  sandbox->leave(params.outputFile != console);

  fuzz::check(params.inputFile != nullptr && params.outputFile != nullptr, "a stream is missing");
  fuzz::check(params.comment.size() <= kMaxCommentLength, "comment longer than 100 bytes");
  fuzz::check(params.answers.generationClasses <= kMaxGenerations, "more than 5 generation classes");
  fuzz::check(params.answers.replications >= kMinReplications && params.answers.replications <= kMaxReplications,
              "replications outside 100 ... 10000");
  fuzz::check(params.answers.levelDivisor >= 1 && params.answers.levelDivisor <= params.answers.replications,
              "levelDivisor outside 1 ... replications");
  fuzz::check(params.answers.level > 0.0 && params.answers.level <= 1.0, "level outside (0, 1]");
  fuzz::check(params.answers.levelDivisor == static_cast<std::int32_t>(1.0 / params.answers.level),
              "levelDivisor is not the integer part of 1/level");

  std::fflush(console);
  const std::string shown(consoleText, consoleSize);
  fuzz::check(shown.find("Significance level for power tests (default is 0.050000):") != std::string::npos,
              "the last question was never asked");

  if (params.inputFile != in) std::fclose(params.inputFile);
  if (params.outputFile != console) std::fclose(params.outputFile);
  std::fclose(in);
  std::fclose(console);
  std::free(consoleText);
  return 0;
}
