#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace ostrel::convert {

// One kept sample's call at a marker: allele indices in the order written, or kNoCall in
// `first` where the sample has none.
struct AllelePair {
  int first = -1;
  int second = -1;
};
inline constexpr int kNoCall = -1;

// Where a reader of VCF, BCF or PLINK hands the calls it keeps: the converter
// writes them as lines of ostrel's data file, ostrel itself stores them. The
// reader has already applied every rule of what is kept and how it is named,
// so both front ends see the same calls in the same order.
class CallSink {
 public:
  CallSink() = default;
  CallSink(const CallSink&) = delete;
  CallSink& operator=(const CallSink&) = delete;
  virtual ~CallSink() = default;

  // Once, before any call: the samples kept, by position, their names as
  // ostrel will know them, and the population names with each sample's index
  // among them.
  virtual void samples(const std::vector<std::string>& names, const std::vector<std::string>& populations,
                       const std::vector<std::size_t>& populationOf) = 0;
  // Where the file gives its size up front (a PLINK set): the markers that will follow, after
  // samples() and before the first; a sink may refuse data too large for memory here.
  virtual void expectMarkers(std::size_t /*markers*/) {}
  // A record kept, under its marker name; its calls follow.
  virtual void marker(const std::string& name) = 0;
  // A diploid call of the current marker: `sample` indexes the kept samples,
  // `first` and `second` are allele indices (0 = REF, 1 = the first ALT, ...)
  // in the order written.
  virtual void call(std::size_t sample, int first, int second) = 0;
  // The end of the current marker's calls.
  virtual void endMarker() {}
  // A record's calls at once, calls[k] kept sample k's: what marker, call (in sample order, the
  // samples with a call) and endMarker would get one by one, which a sink may take at once.
  virtual void markerCalls(const std::string& name, const std::vector<AllelePair>& calls);
  // A marker of PLINK 1 codes, two bits a sample (00: the .bim's first allele twice, 01:
  // missing, 10: heterozygote, 11: its second allele twice), kept sample k's at position
  // columns[k] of `bytes`: the calls marker, call and endMarker would get one by one (the first
  // allele as index 1, the second as 0, a heterozygote as 0/1), which a sink may take at once.
  virtual void plinkMarker(const std::string& name, const unsigned char* bytes,
                           const std::vector<std::size_t>& columns);
};

}  // namespace ostrel::convert
