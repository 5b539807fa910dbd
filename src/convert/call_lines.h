#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "convert/call_sink.h"
#include "util/staged_file.h"

namespace ostrel::convert {

// Writes the calls as lines "individual population marker allele1 allele2" of ostrel's data file
// (alleles by their index: "0", "1", ...), handed to `output` a megabyte at a time; flush hands
// over the rest.
class LineWriter : public CallSink {
 public:
  explicit LineWriter(StagedFile& output) : output_(output) {}

  void samples(const std::vector<std::string>& names, const std::vector<std::string>& populations,
               const std::vector<std::size_t>& populationOf) override;
  void marker(const std::string& name) override { marker_ = name + ' '; }
  void call(std::size_t sample, int first, int second) override;
  void endMarker() override;
  void flush();

 private:
  const std::string& alleleName(int index);

  StagedFile& output_;
  std::vector<std::string> linePrefix_;   // per sample: "name population "
  std::string marker_;                    // "name "
  std::vector<std::string> alleleNames_;  // "0", "1", ... as far as needed
  std::string buffer_;                    // output not yet handed to `output_`
};

}  // namespace ostrel::convert
