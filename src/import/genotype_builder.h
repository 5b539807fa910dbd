#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "convert/call_sink.h"
#include "data/genotype_data.h"
#include "data/genotype_loader.h"

namespace ostrel {

// Stores the calls a VCF, BCF or PLINK reader hands over straight into the
// compact store, numbering individuals, populations, markers and each
// marker's alleles in the order of their first call, exactly as loading the
// converter's lines of the same calls would: a sample never called and a
// marker without a call are not known. Each marker is packed as soon as its
// calls are in, in the readers' sample order; `finish` lays the rows out, in
// the individuals' order, once the last marker is known.
class GenotypeBuilder : public convert::CallSink {
 public:
  void samples(const std::vector<std::string>& names, const std::vector<std::string>& populations,
               const std::vector<std::size_t>& populationOf) override;
  void marker(const std::string& name) override;
  void call(std::size_t sample, int first, int second) override;
  void endMarker() override;
  void markerCalls(const std::string& name, const std::vector<convert::AllelePair>& calls) override;
  void plinkMarker(const std::string& name, const unsigned char* bytes,
                   const std::vector<std::size_t>& columns) override;

  void expectMarkers(std::size_t markers) override;

  // Asks `check` whether the data fit in memory: with the sizes a PLINK set gives up front, every
  // few thousand markers with the counts so far, and before the rows are laid out; the bytes
  // passed are those of the packed markers and of the rows, which the end holds both of. An Error
  // it returns ends the reading (thrown as a convert::ConvertError).
  void checkSizeWith(RunSizeCheck check) { sizeCheck_ = std::move(check); }

  // The data, once every marker has ended.
  GenotypeData finish();

 private:
  void numberMarker();                // numbers the current marker at its first call
  std::int32_t newAllele(int index);  // numbers an allele of the current marker at its first call
  // The current marker's call of a sample, numbered: the one step of call() and markerCalls().
  void addCall(std::size_t sample, int first, int second) {
    const std::int32_t known = individualOf_[sample];
    const std::int32_t individual = known != 0 ? known : individualOf(sample);
    const std::int32_t a = alleleNumber(first);
    const std::int32_t b = alleleNumber(second);
    if (a != b && a <= 1 && b <= 1) hetOrders_ |= a < b ? 1u : 2u;
    (void)individual;
    calls_.push_back(Call{static_cast<std::int32_t>(sample), Genotype{a, b}});
  }
  std::int32_t alleleNumber(int index) {
    const auto k = static_cast<std::size_t>(index);
    return k < alleleOf_.size() && alleleOf_[k] >= 0 ? alleleOf_[k] : newAllele(index);
  }
  std::int32_t individualOf(std::size_t sample);  // numbers a sample at its first call
  void keepColumn(GenotypeWidth width, std::vector<std::uint8_t> column);
  void checkSize(const GenotypeData& counted, std::uint64_t genotypeBytes) const;

  struct Call {
    std::int32_t sample;  // 0-based, among the kept
    Genotype genotype;    // the marker's own allele numbers
  };

  GenotypeData data_;
  std::vector<std::string> names_;
  std::vector<std::string> populations_;
  std::vector<std::size_t> populationOf_;
  std::vector<std::int32_t> individualOf_;  // per sample: 1-based number, 0 before its first call
  std::size_t samplesNumbered_ = 0;
  std::vector<std::int32_t> populationNumber_;  // per population: 1-based number, 0 before its first call

  std::string markerName_;
  bool markerNumbered_ = false;
  std::vector<std::int32_t> alleleOf_;  // the marker's allele number by GT index, -1 before its first call
  std::vector<Call> calls_;             // the current marker's
  unsigned hetOrders_ = 0;              // which of 0/1 and 1/0 the current marker holds (bits 0 and 1)

  // Every marker's cells so far, indexed by kept sample, packed in the marker's width.
  std::vector<GenotypeWidth> widths_;
  std::vector<std::vector<std::uint8_t>> columns_;
  std::uint64_t columnBytes_ = 0;      // of all columns
  std::vector<GenotypeStore> shapes_;  // by width: the layout of one column
  RunSizeCheck sizeCheck_;
};

}  // namespace ostrel
