/*
 * Builds each call's line from a per-sample prefix, the current marker and two allele names,
 * gathering lines in one buffer; the caller must end with flush() to hand over the rest.
 */
#include "convert/call_lines.h"

#include "convert/converted_output.h"

namespace ostrel::convert {

namespace {

constexpr std::size_t kFlushBytes = 1 << 20;

}  // namespace

void LineWriter::samples(const std::vector<std::string>& names, const std::vector<std::string>& populations,
                         const std::vector<std::size_t>& populationOf) {
  for (std::size_t k = 0; k < names.size(); ++k) {
    linePrefix_.push_back(names[k] + ' ' + populations[populationOf[k]] + ' ');
  }
}

void LineWriter::call(std::size_t sample, int first, int second) {
  buffer_ += linePrefix_[sample];
  buffer_ += marker_;
  buffer_ += alleleName(first);
  buffer_ += ' ';
  buffer_ += alleleName(second);
  buffer_ += '\n';
}

void LineWriter::endMarker() {
  // Tested only between markers, so the buffer can pass the limit by one marker's lines.
  if (buffer_.size() >= kFlushBytes) flush();
}

void LineWriter::flush() {
  writeConverted(output_, buffer_);
  buffer_.clear();
}

const std::string& LineWriter::alleleName(int index) {
  // Entry i holds the text of i; a first request for 2 adds "0", "1" and "2".
  while (alleleNames_.size() <= static_cast<std::size_t>(index)) {
    alleleNames_.push_back(std::to_string(alleleNames_.size()));
  }
  return alleleNames_[static_cast<std::size_t>(index)];
}

}  // namespace ostrel::convert
