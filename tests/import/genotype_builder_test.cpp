// The store's builder: a PLINK marker or a VCF record taken at once gives the
// data that the same calls handed over one by one give, whichever allele comes
// first, whoever is called first, and however many alleles a record has.
#include "import/genotype_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "convert/convert_error.h"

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
GenotypeData build(const std::vector<Codes>& markers, bool atOnce, bool reversed) {
  GenotypeBuilder builder;
  const std::size_t samples = markers.front().size();
  std::vector<std::string> names;
  std::vector<std::size_t> populationOf;
  for (std::size_t s = 0; s < samples; ++s) {
    names.push_back(std::string(1, 's').append(std::to_string(s)));
    populationOf.push_back(s % 2);
  }
  builder.samples(names, {"odd", "even"}, populationOf);
  // The kept samples in the file's order (taken a byte at a time) or in another, as a population
  // map may leave them.
  std::vector<std::size_t> columns;
  for (std::size_t s = 0; s < samples; ++s) columns.push_back(reversed ? samples - 1 - s : s);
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

void expectSameData(const GenotypeData& atOnce, const GenotypeData& oneByOne) {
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
  EXPECT_EQ(atOnce.genotypes.width, oneByOne.genotypes.width);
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

TEST(GenotypeBuilder, APlinkMarkerAtOnceEqualsItsCallsOneByOne) {
  const std::vector<std::vector<Codes>> cases = {
      {{0, 2, 3, 2, 3}},                                    // the first called is the first allele's homozygote
      {{3, 2, 0, 0, 1}},                                    // ... the second allele's
      {{2, 0, 1, 3, 2}},                                    // ... a heterozygote
      {{1, 1, 3, 3, 1}, {1, 1, 1, 1, 1}, {0, 0, 1, 0, 0}},  // one allele only; a marker without a call
      {{1, 1, 1, 2, 0}, {2, 3, 0, 1, 1}, {0, 1, 2, 3, 2}},  // individuals numbered as they are first called
      // Whole bytes: the first four missing, then each code; three markers of twelve samples.
      {{1, 1, 1, 1, 3, 0, 2, 1, 0, 0, 3, 2},
       {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
       {1, 2, 1, 3, 1, 1, 1, 1, 2, 2, 0, 1}},
  };
  for (std::size_t c = 0; c < cases.size(); ++c) {
    for (const bool reversed : {false, true}) {
      SCOPED_TRACE(testing::Message() << "case " << c << (reversed ? ", samples reversed" : ""));
      expectSameData(build(cases[c], true, reversed), build(cases[c], false, reversed));
    }
  }
}

// A VCF record's calls by kept sample; {} is no call.
using Record = std::vector<convert::AllelePair>;

GenotypeData buildRecords(const std::vector<Record>& records, bool atOnce) {
  GenotypeBuilder builder;
  const std::size_t samples = records.front().size();
  std::vector<std::string> names;
  std::vector<std::size_t> populationOf;
  for (std::size_t s = 0; s < samples; ++s) {
    names.push_back(std::string(1, 's').append(std::to_string(s)));
    populationOf.push_back(s % 3 == 0 ? 1 : 0);
  }
  builder.samples(names, {"north", "south"}, populationOf);
  for (std::size_t m = 0; m < records.size(); ++m) {
    const std::string name = std::string(1, 'r').append(std::to_string(m));
    if (atOnce) {
      builder.markerCalls(name, records[m]);
    } else {
      builder.convert::CallSink::markerCalls(name, records[m]);
    }
  }
  return builder.finish();
}

TEST(GenotypeBuilder, AVcfRecordAtOnceEqualsItsCallsOneByOne) {
  const std::vector<std::vector<Record>> cases = {
      {{{0, 0}, {0, 1}, {1, 1}, {}, {0, 1}}},                        // REF first, heterozygotes 0/1: two bits
      {{{1, 1}, {0, 1}, {0, 0}, {0, 1}, {}}},                        // ALT first: its number is 0, the hets flip
      {{{1, 0}, {0, 0}, {1, 0}, {1, 1}, {0, 0}}},                    // heterozygotes written 1/0 only
      {{{0, 1}, {1, 0}, {0, 0}, {1, 1}, {}}},                        // both orders: four bits
      {{{1, 1}, {}, {1, 1}, {1, 1}, {}}},                            // one allele only, the ALT
      {{{}, {}, {}, {}, {}}, {{0, 2}, {2, 2}, {}, {1, 0}, {0, 0}}},  // no call; three alleles
      {{{3, 5}, {5, 5}, {0, 3}, {}, {9, 0}}},                        // many alleles: the general way
      {{{}, {}, {0, 1}, {}, {}}, {{0, 0}, {}, {1, 1}, {1, 0}, {}}, {{1, 1}, {0, 1}, {0, 0}, {0, 1}, {1, 1}}},
      // individuals numbered as they are first called, the last at the last record
  };
  for (std::size_t c = 0; c < cases.size(); ++c) {
    SCOPED_TRACE(testing::Message() << "case " << c);
    expectSameData(buildRecords(cases[c], true), buildRecords(cases[c], false));
  }
}

// Each call read back through the names: the store holds the GT indices of every call, and
// nothing where there is none, across runs of two-bit markers broken by wider ones (the rows
// take four two-bit markers a byte at a time) and samples first called late.
TEST(GenotypeBuilder, EveryCallReadsBackUnderItsNames) {
  std::mt19937 random(3);
  std::vector<Record> records;
  for (std::size_t m = 0; m < 23; ++m) {
    const int alleles = m == 5 || m == 14 ? 3 : (m == 9 ? 7 : 2);
    Record record(11);
    for (std::size_t s = 0; s < record.size(); ++s) {
      if (random() % 6 == 0 || (s == 10 && m < 17)) continue;  // sample 10 first called at record 17
      const int first = static_cast<int>(random() % static_cast<unsigned>(alleles));
      const int second = static_cast<int>(random() % static_cast<unsigned>(alleles));
      // Heterozygotes of SNPs one way round, as most files write them.
      record[s] = alleles == 2 ? convert::AllelePair{std::min(first, second), std::max(first, second)}
                               : convert::AllelePair{first, second};
    }
    records.push_back(record);
  }
  const GenotypeData data = buildRecords(records, true);
  ASSERT_EQ(data.nMarkers, 23);
  ASSERT_EQ(data.nIndividuals, 11);
  for (std::size_t m = 0; m < records.size(); ++m) {
    const std::int32_t marker = find(data.markerNames, std::string(1, 'r').append(std::to_string(m))) - 1;
    for (std::size_t s = 0; s < records[m].size(); ++s) {
      const std::int32_t individual = find(data.individualNames, std::string(1, 's').append(std::to_string(s))) - 1;
      const convert::AllelePair call = records[m][s];
      ASSERT_EQ(isTyped(data, individual, marker), call.first != convert::kNoCall) << m << " " << s;
      if (call.first == convert::kNoCall) continue;
      const Genotype g = genotypeAt(data, individual, marker);
      const NameTable& alleles = data.alleleNames[static_cast<std::size_t>(marker)];
      EXPECT_EQ(std::string(nameOf(alleles, g.a + 1)), std::to_string(call.first)) << m << " " << s;
      EXPECT_EQ(std::string(nameOf(alleles, g.b + 1)), std::to_string(call.second)) << m << " " << s;
    }
  }
}

// The size check sees the counts so far every 4096 markers and, for a PLINK set, the sizes it
// gives up front; an Error it returns ends the reading at once.
TEST(GenotypeBuilderSize, TheCheckSeesTheCountsSoFarAndItsErrorEndsTheReading) {
  const std::vector<std::string> names = {"a", "b", "c", "d", "e"};
  std::vector<std::pair<std::int32_t, std::uint64_t>> seen;  // markers, bytes
  const auto refuseAbove = [&](std::uint64_t limit) {
    return [&seen, limit](const GenotypeData& counted, std::uint64_t bytes) -> std::optional<Error> {
      seen.emplace_back(counted.nMarkers, bytes);
      if (bytes <= limit) return std::nullopt;
      return Error{1, "too large at " + std::to_string(counted.nMarkers) + " markers"};
    };
  };
  const Record snp = {{0, 1}, {1, 1}, {}, {0, 0}, {0, 1}};
  {
    GenotypeBuilder builder;
    builder.samples(names, {"p"}, std::vector<std::size_t>(names.size(), 0));
    // Two bytes a marker packed, and rows of the four individuals called, a byte per four markers.
    builder.checkSizeWith(refuseAbove(10000));
    try {
      for (int m = 0; m < 10000; ++m) builder.markerCalls(std::string(1, 'm').append(std::to_string(m)), snp);
      ADD_FAILURE() << "not refused";
    } catch (const convert::ConvertError& error) {
      EXPECT_EQ(error.error().message, "too large at 4096 markers");
      EXPECT_EQ(error.status(), 1);
    }
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].second, 4096u * 2 + 4 * 1024);
  }
  seen.clear();
  {
    GenotypeBuilder builder;
    builder.samples(names, {"p"}, std::vector<std::size_t>(names.size(), 0));
    builder.checkSizeWith(refuseAbove(1u << 20));
    builder.expectMarkers(1000);
    for (int m = 0; m < 5000; ++m) builder.markerCalls(std::string(1, 'm').append(std::to_string(m)), snp);
    const GenotypeData data = builder.finish();
    EXPECT_EQ(data.nMarkers, 5000);
    // Up front, the 1000 markers said, for all five samples; at marker 4096; before the rows.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], (std::pair<std::int32_t, std::uint64_t>{1000, 1000u * 2 + 5 * 250}));
    EXPECT_EQ(seen[1], (std::pair<std::int32_t, std::uint64_t>{4096, 4096u * 2 + 4 * 1024}));
    EXPECT_EQ(seen[2], (std::pair<std::int32_t, std::uint64_t>{5000, 5000u * 2 + 4 * 1250}));
  }
}

}  // namespace
}  // namespace ostrel
