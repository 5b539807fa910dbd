// The check of the targets of ostrel's direct reading: the same input read
// into the compact store and through the converter's lines and the text
// loader must give the same data, or the same refusal.
#pragma once
#include <cstdio>
#include <sstream>
#include <string>

#include "convert/convert_error.h"
#include "convert/converted_output.h"
#include "convert_fuzz_support.h"
#include "data/genotype_loader.h"
#include "import/genotype_builder.h"
#include "util/staged_file.h"

namespace ostrel::fuzz {

// `readDirect(builder)` reads the input into the store as ostrel does,
// `convertToLines(output)` writes the converter's lines of it, and
// `checkRefusal(error)` checks the direct reader's refusal. Both front ends
// must refuse with the same message, or both take the input; then the store
// equals the lines as loaded in every name, count, genotype and genotype line.
template <typename ReadDirect, typename ConvertToLines, typename CheckRefusal>
void checkFrontEndsAgree(ReadDirect&& readDirect, ConvertToLines&& convertToLines, CheckRefusal&& checkRefusal) {
  GenotypeBuilder builder;
  std::string directFailure;
  try {
    readDirect(builder);
  } catch (const convert::ConvertError& error) {
    checkRefusal(error);
    directFailure = error.error().message;
  }
  StagedFile output = convert::openConvertedOutput("");
  try {
    convertToLines(output);
  } catch (const convert::ConvertError& error) {
    if (error.error().message != directFailure) {
      std::fprintf(stderr, "\nostrel: %s\nthe converter: %s\n", directFailure.c_str(), error.error().message.c_str());
    }
    check(error.error().message == directFailure, "the two front ends refuse the input differently");
    return;
  }
  if (!directFailure.empty()) std::fprintf(stderr, "\nostrel: %s\n", directFailure.c_str());
  check(directFailure.empty(), "ostrel refuses an input the converter takes");
  const GenotypeData stored = builder.finish();
  std::ostringstream text;
  convert::deliverConverted(output, text);
  const std::string lines = text.str();
  std::FILE* stream = fmemopen(const_cast<char*>(lines.data()), lines.size(), "r");
  if (!stream) fail("cannot open a stream over the converted data");
  const Result<GenotypeData> loaded = loadGenotypeData(stream);
  check(static_cast<bool>(loaded), "the converted data cannot be loaded");
  checkSameData(stored, *loaded);
  check(stored.genotypeLines == loaded->genotypeLines, "the store and the lines count other genotypes");
  if (stored.nIndividuals > 0) checkLoadedData(stored);
}

}  // namespace ostrel::fuzz
