// The store's builder: a PLINK marker taken at once gives the data that the
// same calls handed over one by one give, whichever allele comes first and
// whoever is called first.
#include "import/genotype_builder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ostrel {
namespace {

// Two-bit .bed codes of one marker (0: first allele twice, 1: missing, 2: heterozygote, 3: second twice).
using Codes = std::vector<unsigned>;

std::vector<unsigned char> packed(const Codes& codes) {
  std::vector<unsigned char> bytes((codes.size() + 3) / 4, 0);
  for (std::size_t s = 0; s < codes.size(); ++s) {
    bytes[s / 4] = static_cast<unsigned char>(bytes[s / 4] | (codes[s] << (2 * (s % 4))));
  }
  return bytes;
}

// The markers through `plinkMarker` as the builder takes them, or call by call (the sink's own way).
GenotypeData build(const std::vector<Codes>& markers, bool atOnce) {
  GenotypeBuilder builder;
  const std::size_t samples = markers.front().size();
  std::vector<std::string> names;
  std::vector<std::size_t> populationOf;
  for (std::size_t s = 0; s < samples; ++s) {
    names.push_back(std::string(1, 's').append(std::to_string(s)));
    populationOf.push_back(s % 2);
  }
  builder.samples(names, {"odd", "even"}, populationOf);
  // The kept samples in another order than the file's, as a population map may leave them.
  std::vector<std::size_t> columns;
  for (std::size_t s = samples; s-- > 0;) columns.push_back(s);
  for (std::size_t m = 0; m < markers.size(); ++m) {
    const std::vector<unsigned char> bytes = packed(markers[m]);
    const std::string name = std::string(1, 'm').append(std::to_string(m));
    if (atOnce) {
      builder.plinkMarker(name, bytes.data(), columns);
    } else {
      builder.convert::CallSink::plinkMarker(name, bytes.data(), columns);
    }
  }
  return builder.finish();
}

TEST(GenotypeBuilder, APlinkMarkerAtOnceEqualsItsCallsOneByOne) {
  const std::vector<std::vector<Codes>> cases = {
      {{0, 2, 3, 2, 3}},                                    // the first called is the first allele's homozygote
      {{3, 2, 0, 0, 1}},                                    // ... the second allele's
      {{2, 0, 1, 3, 2}},                                    // ... a heterozygote
      {{1, 1, 3, 3, 1}, {1, 1, 1, 1, 1}, {0, 0, 1, 0, 0}},  // one allele only; a marker without a call
      {{1, 1, 1, 2, 0}, {2, 3, 0, 1, 1}, {0, 1, 2, 3, 2}},  // individuals numbered as they are first called
  };
  for (std::size_t c = 0; c < cases.size(); ++c) {
    SCOPED_TRACE(testing::Message() << "case " << c);
    const GenotypeData atOnce = build(cases[c], true);
    const GenotypeData oneByOne = build(cases[c], false);
    EXPECT_EQ(atOnce.individualNames.names, oneByOne.individualNames.names);
    EXPECT_EQ(atOnce.populationNames.names, oneByOne.populationNames.names);
    EXPECT_EQ(atOnce.markerNames.names, oneByOne.markerNames.names);
    ASSERT_EQ(atOnce.nMarkers, oneByOne.nMarkers);
    for (std::int32_t m = 0; m < atOnce.nMarkers; ++m) {
      EXPECT_EQ(atOnce.alleleNames[static_cast<std::size_t>(m)].names,
                oneByOne.alleleNames[static_cast<std::size_t>(m)].names)
          << m;
    }
    EXPECT_EQ(atOnce.nalleles, oneByOne.nalleles);
    EXPECT_EQ(atOnce.nMarkerAlleles, oneByOne.nMarkerAlleles);
    EXPECT_EQ(atOnce.popOf, oneByOne.popOf);
    EXPECT_EQ(atOnce.genotypeLines, oneByOne.genotypeLines);
    ASSERT_EQ(atOnce.nIndividuals, oneByOne.nIndividuals);
    for (std::int32_t i = 0; i < atOnce.nIndividuals; ++i) {
      for (std::int32_t m = 0; m < atOnce.nMarkers; ++m) {
        ASSERT_EQ(isTyped(atOnce, i, m), isTyped(oneByOne, i, m)) << i << " " << m;
        if (isTyped(atOnce, i, m)) {
          EXPECT_EQ(genotypeAt(atOnce, i, m), genotypeAt(oneByOne, i, m)) << i << " " << m;
        }
      }
    }
  }
}

}  // namespace
}  // namespace ostrel
