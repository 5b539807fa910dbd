#pragma once

// Helpers for the ostrel-convert tests: where their fixtures are, running the converter in-process,
// and checking its errors. Temporary folders, files, child processes and the reading of data lines
// come from the support library all tests share.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "convert/convert_error.h"
#include "convert/convert_run.h"
#include "support/data_lines.h"
#include "support/program_run.h"

namespace ostrel::convert::testing {

namespace fs = std::filesystem;

using ostrel::testing::convertExecutable;
using ostrel::testing::DataLine;
using ostrel::testing::dataLines;
using ostrel::testing::ostrelExecutable;
using ostrel::testing::ProgramRun;
using ostrel::testing::readFile;
using ostrel::testing::runCommand;
using ostrel::testing::splitDataFile;
using ostrel::testing::TempDir;
using ostrel::testing::textLines;
using ostrel::testing::writeFile;

inline fs::path fixturePath(const std::string& name) {
  return ostrel::testing::testSourceDir() / "convert" / "fixtures" / name;
}

// The nancycats data set in GENEPOP and STRUCTURE form, under the shared data folder.
inline fs::path sharedFormatsDir() { return ostrel::testing::sharedDataPath() / "formats"; }

// Runs the converter's library entry point with `standardInput` as its standard input (held in
// an anonymous temporary file, whose descriptor stands in for the program's descriptor 0).
inline ProgramRun convert(const std::vector<std::string>& args, const std::string& standardInput = "") {
  std::FILE* in = std::tmpfile();
  if (in == nullptr) throw std::runtime_error("no temporary file for standard input");
  std::fwrite(standardInput.data(), 1, standardInput.size(), in);
  std::fflush(in);
  std::rewind(in);
  std::ostringstream out;
  std::ostringstream err;
  ProgramRun result;
  result.exitStatus = runConvert(args, fileno(in), out, err);
  std::fclose(in);
  result.console = out.str();
  result.errors = err.str();
  return result;
}

// Runs `action` and expects it to throw a ConvertError with this status and this whole message.
template <typename Action>
void expectConvertError(Action action, int status, const std::string& message) {
  try {
    action();
    ADD_FAILURE() << "no error; expected: " << message;
  } catch (const ConvertError& error) {
    EXPECT_EQ(error.status(), status);
    EXPECT_EQ(std::string(error.what()), message);
  }
}

}  // namespace ostrel::convert::testing
