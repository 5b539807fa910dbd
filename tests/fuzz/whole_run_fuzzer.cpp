// Fuzz target: any bytes as everything typed into the program — the answers,
// followed (when the data answer is empty) by the data themselves, as with
// "ostrel < file". The run driver's two phases run in this process, inside a
// private scratch directory, with the report in a file or on a captured
// console. Runs with other than 100 replications, and data whose analyses
// would take long, are passed over. A run must reach its end with a
// complete report; the one other way out, the failed draw that ends the
// process through the final prompt, cannot happen with counts the loader made,
// so libFuzzer reporting an exit is a finding too.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "data/genotype_loader.h"
#include "fuzz_support.h"
#include "run/final_prompt.h"
#include "run/parameter_dialogue.h"
#include "run/report_frame.h"
#include "run/run_driver.h"

namespace {

using namespace ostrel;

constexpr std::size_t kMaxInputBytes = 4096;
constexpr std::int32_t kReplications = 100;
// Genotype probabilities evaluated by the analyses, at most (about a millisecond).
constexpr double kMaxWork = 5.0e5;
constexpr const char* kEmptyAnswers = "\n\n\n\n\n\n\n\n";

fuzz::Sandbox* sandbox = nullptr;
int stdinFile = -1;

// Makes `text` the process's standard input, a seekable file as with "<".
void setStandardInput(const std::string& text) {
  if (ftruncate(stdinFile, 0) != 0 ||
      pwrite(stdinFile, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size())) {
    fuzz::fail("cannot fill standard input");
  }
  std::clearerr(stdin);
  if (std::fseek(stdin, 0, SEEK_SET) != 0) fuzz::fail("cannot rewind standard input");
}

// An upper bound on the genotype probabilities the two analyses evaluate: per
// draw at most k(k + 1)/2 of them, 3 draws per replicate and marker.
double analysisWork(const GenotypeData& data, std::int32_t generations) {
  std::int32_t widest = 0;
  for (const std::int32_t k : data.nalleles) widest = std::max(widest, k);
  const double perDraw = 0.5 * widest * (widest + 1.0);
  const double classes = std::max(generations, 0);
  const double p = data.nPopulations;
  const double tests = classes * (p * (p - 1.0) + data.nIndividuals * std::max(p - 1.0, 0.0));
  return tests * kReplications * data.nMarkers * 3.0 * perDraw;
}

bool endsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Everything written to `stream` so far; the report file is open for writing
// only, so it is read through a second descriptor.
std::string readBack(std::FILE* stream) {
  std::fflush(stream);
  const std::string path = "/proc/self/fd/" + std::to_string(fileno(stream));
  std::FILE* reader = std::fopen(path.c_str(), "r");
  if (!reader) fuzz::fail("cannot read the report back");
  std::string text;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, reader)) > 0;) text.append(buffer, n);
  std::fclose(reader);
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::pinArtifactPrefix(argc, argv);
  static fuzz::Sandbox scratch;
  sandbox = &scratch;
  stdinFile = memfd_create("ostrel-fuzz-stdin", 0);
  if (stdinFile < 0 || dup2(stdinFile, STDIN_FILENO) < 0) fuzz::fail("cannot set up standard input");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  if (size > kMaxInputBytes) return -1;
  const std::string typed = fuzz::confined(bytes, size) + kEmptyAnswers;
  setStandardInput(typed);
  // The console is a plain temporary file, so its text can be read back.
  std::FILE* console = std::tmpfile();
  if (!console) fuzz::fail("cannot open the console file");

  sandbox->enter();
  Result<RunParameters> asked = askParameters(stdin, console);
  if (!asked) fuzz::fail("the answers ended before the last question");
  RunParameters& params = *asked;
  const bool dataOnStandardInput = params.inputFile == stdin;
  const long dataStart = std::ftell(stdin);
  const auto finish = [&](int result) {
    sandbox->leave(params.outputFile != console);
    if (params.inputFile != stdin && params.inputFile) std::fclose(params.inputFile);
    if (params.outputFile != console) std::fclose(params.outputFile);
    std::fclose(console);
    return result;
  };
  if (params.answers.replications != kReplications) return finish(-1);

  // The run driver's two phases, with a look at the data between them.
  const OutputChannels out{console, params.outputFile};
  RunRecords run;
  const bool loaded = !loadRun(params, out, run);
  // The loader closed a named data file; standard input stays open.
  params.inputFile = nullptr;
  if (!loaded) return finish(-1);  // no temporary file for standard input: nothing to look at
  const GenotypeData& data = run.data;
  fuzz::checkLoadedData(data);
  if (dataOnStandardInput) {
    // The lines after the answers, read again from a seekable copy, must give the same data.
    const std::string rest = typed.substr(static_cast<std::size_t>(dataStart));
    std::FILE* copy = fmemopen(const_cast<char*>(rest.data()), rest.size(), "r");
    if (!copy) fuzz::fail("cannot open a copy of the data");
    fuzz::checkSameData(data, *loadGenotypeData(copy));
  }
  if (analysisWork(data, params.answers.generationClasses) > kMaxWork) return finish(-1);
  // Counts made from the data always fit them: no draw may fail.
  fuzz::check(!writeRunReport(params, out, run).has_value(), "a genotype draw failed on counts made from the data");
  fuzz::checkCounts(data, run.counts);
  fuzz::check(flushReport(out.report), "the report could not be written");

  // The report: the comment first, the true summary, the closing lines last.
  const std::string report = readBack(out.report);
  const std::string report0 = report.substr(0, report.find(kBanner));
  fuzz::check(endsWith(report, kClosing), "the report does not end with the closing lines");
  char summary[160];
  std::snprintf(summary, sizeof summary, "\n\n Analyses of data for %d individuals and %d polymorphisms.",
                data.nIndividuals, data.nMarkers);
  fuzz::check(report.find(summary) != std::string::npos, "the summary line is missing");
  // printf stops a comment at a NUL byte.
  const std::string commentLine = "\n" + std::string(params.comment.c_str()) + "\n";
  if (out.report != console) {
    fuzz::check(report.compare(0, commentLine.size(), commentLine) == 0, "the report does not begin with the comment");
  } else {
    fuzz::check(report0.find(commentLine) != std::string::npos, "the comment line is missing");
  }
  return finish(0);
}
