// Compressed input cut short (an interrupted download or copy): whatever record the cut falls
// in, the converter names the file as truncated or damaged and writes nothing.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "convert/convert_test_support.h"
#include "convert/vcf_fixture.h"

namespace ostrel::convert::testing {
namespace {

// Enough records for several BGZF blocks (about 180 kB of text), so cuts can fall inside a
// block, between two blocks and inside the last one.
std::string manyRecords() {
  std::string vcf =
      "##fileformat=VCFv4.2\n"
      "##contig=<ID=1>\n"
      "##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">\n"
      "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\tS1\tS2\n";
  for (int position = 1; position <= 6000; ++position) {
    vcf += "1\t" + std::to_string(position) + "\t.\tA\tC\t.\t.\t.\tGT\t0/1\t1/1\n";
  }
  return vcf;
}

constexpr std::size_t kEndOfFileBlockBytes = 28;

// The offsets at which the BGZF blocks of `bytes` end (each block gives its size less one in
// bytes 16 and 17 of its header), the last being the file's size.
std::vector<std::size_t> blockEnds(const std::string& bytes) {
  std::vector<std::size_t> ends;
  std::size_t offset = 0;
  while (offset + 18 <= bytes.size()) {
    const auto low = static_cast<std::uint8_t>(bytes[offset + 16]);
    const auto high = static_cast<std::uint8_t>(bytes[offset + 17]);
    offset += static_cast<std::size_t>(low | (high << 8)) + 1;
    ends.push_back(offset);
  }
  return ends;
}

enum class Cut {
  inTheHeader,           // 100 bytes left: the header's block is incomplete
  insideABlock,          // half of the file
  atABlockBoundary,      // after the first block that holds records: every block read is whole
  beforeEndOfFileBlock,  // bgzip's closing empty block gone: the data are whole, the file is not
  insideTheLastBytes,    // 5 bytes short of the data's end, before any end-of-file block
};

std::string cutLabel(Cut cut) {
  switch (cut) {
    case Cut::inTheHeader:
      return "in_the_header";
    case Cut::insideABlock:
      return "inside_a_block";
    case Cut::atABlockBoundary:
      return "at_a_block_boundary";
    case Cut::beforeEndOfFileBlock:
      return "before_the_end_of_file_block";
    case Cut::insideTheLastBytes:
      return "inside_the_last_bytes";
  }
  return "";
}

// The bytes kept of `file` for `cut`.
std::size_t keptBytes(const std::string& file, VcfEncoding encoding, Cut cut) {
  const bool blocked = encoding != VcfEncoding::gzip;
  const std::size_t dataEnd = blocked ? file.size() - kEndOfFileBlockBytes : file.size();
  switch (cut) {
    case Cut::inTheHeader:
      return 100;
    case Cut::insideABlock:
      return file.size() / 2;
    case Cut::atABlockBoundary: {
      const std::vector<std::size_t> ends = blockEnds(file);
      return ends.size() >= 4 ? ends[1] : 0;  // after the header's block and one of records
    }
    case Cut::beforeEndOfFileBlock:
      return dataEnd;
    case Cut::insideTheLastBytes:
      return dataEnd - 5;
  }
  return 0;
}

struct TruncationCase {
  VcfEncoding encoding;
  Cut cut;
  bool piped;  // read from standard input through a pipe rather than by name
};

std::string caseLabel(const TruncationCase& test) {
  return encodingLabel(test.encoding) + "_" + cutLabel(test.cut) + (test.piped ? "_piped" : "");
}

class ConvertTruncated : public ::testing::TestWithParam<TruncationCase> {};

TEST_P(ConvertTruncated, NamesTheFileAsTruncatedAndWritesNothing) {
  const TruncationCase& test = GetParam();
  TempDir dir;
  const std::string name = "calls" + extension(test.encoding);
  writeVariantFile(dir / name, manyRecords(), test.encoding);
  const std::string whole = readFile(dir / name);
  const std::size_t kept = keptBytes(whole, test.encoding, test.cut);
  ASSERT_GT(kept, 0u) << "the fixture has too few blocks for this cut";
  ASSERT_LT(kept, whole.size());
  writeFile(dir / name, whole.substr(0, kept));

  const std::string converter = OSTREL_CONVERT_EXECUTABLE;
  const ProgramRun result =
      test.piped ? runCommand({"/bin/sh", "-c", "cat \"$1\" | \"$0\" - -o out.txt", converter, name}, dir.path(), "")
                 : runCommand({converter, name, "-o", "out.txt"}, dir.path(), "");
  const std::string shownName = test.piped ? "standard input" : name;
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.errors,
            "ostrel-convert: " + shownName + ": the file is truncated or damaged (compressed data end early)\n");
  EXPECT_EQ(result.console, "");
  EXPECT_EQ(dir.fileNames(), std::vector<std::string>{name});
}

std::vector<TruncationCase> truncationCases() {
  std::vector<TruncationCase> cases;
  for (const VcfEncoding encoding : {VcfEncoding::bgzip, VcfEncoding::bcf}) {
    for (const Cut cut : {Cut::inTheHeader, Cut::insideABlock, Cut::atABlockBoundary, Cut::beforeEndOfFileBlock,
                          Cut::insideTheLastBytes}) {
      cases.push_back({encoding, cut, false});
    }
    // Through a pipe the end-of-file block cannot be looked for in advance; a cut inside a
    // block still shows in the reading.
    cases.push_back({encoding, Cut::insideABlock, true});
    cases.push_back({encoding, Cut::insideTheLastBytes, true});
  }
  for (const Cut cut : {Cut::inTheHeader, Cut::insideABlock, Cut::insideTheLastBytes}) {
    cases.push_back({VcfEncoding::gzip, cut, false});
    cases.push_back({VcfEncoding::gzip, cut, true});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Table, ConvertTruncated, ::testing::ValuesIn(truncationCases()),
                         [](const ::testing::TestParamInfo<TruncationCase>& test) { return caseLabel(test.param); });

}  // namespace
}  // namespace ostrel::convert::testing
