// The partial file: every field reads back as written, doubles to the bit, and
// a file that is damaged, foreign, of another version or lacking a field is
// refused with a message that names it.
#include "shards/partial_file.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/test_files.h"

namespace ostrel {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using Json = nlohmann::json;
using Limits = std::numeric_limits<double>;

// Doubles whose last bits a careless encoding would lose.
const std::vector<double> kAwkwardDoubles = {0.0,
                                             -0.0,
                                             1.0,
                                             0.1,
                                             1.0 / 3.0,
                                             -2.0 / 3.0,
                                             0.95,
                                             1e-300,
                                             Limits::denorm_min(),
                                             -Limits::denorm_min(),
                                             Limits::min(),
                                             Limits::max(),
                                             Limits::lowest(),
                                             Limits::epsilon(),
                                             1.0 + Limits::epsilon(),
                                             16777217.0,
                                             3.4028234663852886e38,
                                             1.401298464324817e-45,
                                             Limits::infinity(),
                                             -Limits::infinity(),
                                             -123.456789012345678};

PartialFile samplePartial() {
  PartialFile partial;
  partial.header.programVersion = "1.0.0";
  partial.header.dataFingerprint = "md5:900150983cd24fb0d6963f7d28e17f72";
  partial.header.answers = PartAnswers{3, 1000, 0.01, 100, true, "first try, \"quoted\" and ünïcödé"};
  partial.header.seed = 2147483646;
  partial.header.streams = StreamKind::independent;
  partial.header.shard = 3;
  partial.header.shards = 7;
  std::int64_t index = 2;
  for (std::size_t i = 0; i + 3 < kAwkwardDoubles.size(); i += 4) {
    partial.tests.push_back({index += 3, PairTestResult{kAwkwardDoubles[i], kAwkwardDoubles[i + 1],
                                                        kAwkwardDoubles[i + 2], kAwkwardDoubles[i + 3]}});
    partial.tests.push_back(
        {index += 1,
         IndividualTestResult{kAwkwardDoubles[i + 1], static_cast<std::int64_t>(i), kAwkwardDoubles[i + 3],
                              static_cast<std::int32_t>(i * 100), i % 3 == 0 ? "**" : (i % 3 == 1 ? "*" : "")}});
  }
  partial.tests.push_back({index + 1000000000000, DrawFailure{false, Limits::denorm_min(), -1, 2147483647, -0.0,
                                                              1.0 - Limits::epsilon() / 2, 35}});
  return partial;
}

std::uint64_t bits(double value) { return std::bit_cast<std::uint64_t>(value); }

void expectSameBits(double read, double written, const std::string& where) {
  EXPECT_EQ(bits(read), bits(written)) << where << ": wrote " << written << ", read " << read;
}

void expectSame(const PartialFile& read, const PartialFile& written) {
  const PartialHeader& a = read.header;
  const PartialHeader& b = written.header;
  EXPECT_EQ(a.programVersion, b.programVersion);
  EXPECT_EQ(a.dataFingerprint, b.dataFingerprint);
  EXPECT_EQ(a.answers.generationClasses, b.answers.generationClasses);
  EXPECT_EQ(a.answers.replications, b.answers.replications);
  expectSameBits(a.answers.alpha, b.answers.alpha, "alpha");
  EXPECT_EQ(a.answers.alphaDivisor, b.answers.alphaDivisor);
  EXPECT_EQ(a.answers.listData, b.answers.listData);
  EXPECT_EQ(a.answers.comment, b.answers.comment);
  EXPECT_EQ(a.seed, b.seed);
  EXPECT_EQ(a.streams, b.streams);
  EXPECT_EQ(a.shard, b.shard);
  EXPECT_EQ(a.shards, b.shards);
  ASSERT_EQ(read.tests.size(), written.tests.size());
  for (std::size_t t = 0; t < read.tests.size(); ++t) {
    const ShardTestResult& r = read.tests[t];
    const ShardTestResult& w = written.tests[t];
    const std::string at = "test " + std::to_string(t);
    EXPECT_EQ(r.index, w.index) << at;
    ASSERT_EQ(r.outcome.index(), w.outcome.index()) << at;
    if (const auto* pair = std::get_if<PairTestResult>(&w.outcome)) {
      const auto& back = std::get<PairTestResult>(r.outcome);
      expectSameBits(back.purePower, pair->purePower, at + " purePower");
      expectSameBits(back.mixturePower, pair->mixturePower, at + " mixturePower");
      expectSameBits(back.pureCritical, pair->pureCritical, at + " pureCritical");
      expectSameBits(back.mixtureCritical, pair->mixtureCritical, at + " mixtureCritical");
    } else if (const auto* individual = std::get_if<IndividualTestResult>(&w.outcome)) {
      const auto& back = std::get<IndividualTestResult>(r.outcome);
      expectSameBits(back.observedRatio, individual->observedRatio, at + " observedRatio");
      EXPECT_EQ(back.tailCount, individual->tailCount) << at;
      expectSameBits(back.power, individual->power, at + " power");
      EXPECT_EQ(back.markers, individual->markers) << at;
      EXPECT_EQ(back.stars, individual->stars) << at;
    } else {
      const auto& failure = std::get<DrawFailure>(w.outcome);
      const auto& back = std::get<DrawFailure>(r.outcome);
      EXPECT_EQ(back.pure, failure.pure);
      expectSameBits(back.randomNum, failure.randomNum, at + " randomNum");
      EXPECT_EQ(back.lastAllele, failure.lastAllele);
      EXPECT_EQ(back.lastCount, failure.lastCount);
      expectSameBits(back.cum1, failure.cum1, at + " cum1");
      expectSameBits(back.cum2, failure.cum2, at + " cum2");
      EXPECT_EQ(back.alleles, failure.alleles);
    }
  }
}

TEST(PartialFile, EveryFieldReadsBackAsWrittenDoublesToTheBit) {
  const PartialFile written = samplePartial();
  std::string error;
  const std::optional<PartialFile> read = decodePartialFile(encodePartialFile(written), "x.part", error);
  ASSERT_TRUE(read.has_value()) << error;
  expectSame(*read, written);

  // An empty shard and the exact streams read back too.
  PartialFile empty = written;
  empty.tests.clear();
  empty.header.streams = StreamKind::exact;
  empty.header.answers = PartAnswers{};
  const std::optional<PartialFile> emptyRead = decodePartialFile(encodePartialFile(empty), "x.part", error);
  ASSERT_TRUE(emptyRead.has_value()) << error;
  expectSame(*emptyRead, empty);
}

TEST(PartialFile, IsWrittenUnderItsNameOnlyAndReadBackFromThere) {
  TempDir dir;
  const PartialFile written = samplePartial();
  const std::string path = (dir / "3.part").string();
  ASSERT_EQ(writePartialFile(path, written), std::nullopt);
  EXPECT_EQ(dir.fileNames(), (std::vector<std::string>{"3.part"}));
  std::string error;
  const std::optional<PartialFile> read = readPartialFile(path, error);
  ASSERT_TRUE(read.has_value()) << error;
  expectSame(*read, written);

  const std::string missingFolder = (dir / "none" / "3.part").string();
  const std::optional<std::string> failed = writePartialFile(missingFolder, written);
  ASSERT_TRUE(failed.has_value());
  EXPECT_NE(failed->find(missingFolder), std::string::npos) << *failed;

  EXPECT_FALSE(readPartialFile((dir / "4.part").string(), error));
  EXPECT_EQ(error, "cannot read " + (dir / "4.part").string() + ": No such file or directory");
  EXPECT_FALSE(readPartialFile(dir.path().string(), error));
  EXPECT_EQ(error, "cannot read " + dir.path().string() + ": it is a folder");
}

TEST(PartialFile, CutAnywhereIsRefusedAsDamaged) {
  const std::vector<std::uint8_t> bytes = encodePartialFile(samplePartial());
  for (std::size_t size = 0; size < bytes.size(); ++size) {
    const std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size));
    std::string error;
    ASSERT_FALSE(decodePartialFile(cut, "parts/3.part", error)) << "cut at " << size;
    const std::string expected =
        size < 3 ? "parts/3.part is not an ostrel partial file" : "parts/3.part is damaged or truncated";
    ASSERT_EQ(error, expected) << "cut at " << size;
  }
  std::vector<std::uint8_t> longer = bytes;
  longer.push_back(0);
  std::string error;
  EXPECT_FALSE(decodePartialFile(longer, "parts/3.part", error));
  EXPECT_EQ(error, "parts/3.part is damaged or truncated");
}

// The file's content as JSON, changed by `change`, and encoded again as the writer does.
std::vector<std::uint8_t> changed(const std::function<void(Json&)>& change) {
  const std::vector<std::uint8_t> bytes = encodePartialFile(samplePartial());
  Json root = Json::from_cbor(bytes.begin() + 3, bytes.end());
  change(root);
  std::vector<std::uint8_t> again = {0xd9, 0xd9, 0xf7};
  Json::to_cbor(root, again);
  return again;
}

struct BadFileCase {
  std::string name;
  std::function<std::vector<std::uint8_t>()> bytes;
  std::string message;
};

class PartialFileRefused : public ::testing::TestWithParam<BadFileCase> {};

TEST_P(PartialFileRefused, WithAMessageThatNamesTheFileAndTheFault) {
  std::string error;
  EXPECT_FALSE(decodePartialFile(GetParam().bytes(), "parts/3.part", error));
  EXPECT_EQ(error, GetParam().message);
}

std::vector<std::uint8_t> textBytes(const std::string& text) { return {text.begin(), text.end()}; }

INSTANTIATE_TEST_SUITE_P(
    Faults, PartialFileRefused,
    ::testing::Values(
        BadFileCase{"DataFile", [] { return textBytes("N01 north Mic1 120 124\n"); },
                    "parts/3.part is not an ostrel partial file"},
        BadFileCase{"OtherCborFile",
                    [] { return changed([](Json& root) {
                           root = Json{{"name", "something else"}};
                         }); },
                    "parts/3.part is not an ostrel partial file"},
        BadFileCase{"OtherFormatName", [] { return changed([](Json& root) { root["format"] = "ostrel-report"; }); },
                    "parts/3.part is not an ostrel partial file"},
        BadFileCase{"CborWithoutItsTag",
                    [] {
                      std::vector<std::uint8_t> bytes = encodePartialFile(samplePartial());
                      return std::vector<std::uint8_t>(bytes.begin() + 3, bytes.end());
                    },
                    "parts/3.part is not an ostrel partial file"},
        BadFileCase{"LaterVersion", [] { return changed([](Json& root) { root["version"] = 2; }); },
                    "parts/3.part is a partial file of format version 2; this ostrel reads version 1"},
        BadFileCase{"VersionAsText", [] { return changed([](Json& root) { root["version"] = "1"; }); },
                    "parts/3.part has a field 'version' that is not a whole number"},
        BadFileCase{"NoSeed", [] { return changed([](Json& root) { root.erase("seed"); }); },
                    "parts/3.part lacks the field 'seed'"},
        BadFileCase{"NoReplications", [] { return changed([](Json& root) { root["answers"].erase("replications"); }); },
                    "parts/3.part lacks the field 'answers.replications'"},
        BadFileCase{"AlphaAsInteger", [] { return changed([](Json& root) { root["answers"]["alpha"] = 1; }); },
                    "parts/3.part has a field 'answers.alpha' that is not a floating-point number"},
        BadFileCase{"DivisorAboveReplications",
                    [] { return changed([](Json& root) { root["answers"]["alphaDivisor"] = 1001; }); },
                    "parts/3.part has a field 'answers.alphaDivisor' out of range"},
        BadFileCase{"ListDataAsNumber", [] { return changed([](Json& root) { root["answers"]["listData"] = 1; }); },
                    "parts/3.part has a field 'answers.listData' that is not true or false"},
        BadFileCase{"OtherStreams", [] { return changed([](Json& root) { root["streams"] = "shared"; }); },
                    "parts/3.part has a field 'streams' that is neither 'exact' nor 'independent'"},
        BadFileCase{"ShardAboveShards", [] { return changed([](Json& root) { root["shard"] = 8; }); },
                    "parts/3.part has a field 'shard' out of range"},
        BadFileCase{"TooManyShards", [] { return changed([](Json& root) { root["shards"] = 100001; }); },
                    "parts/3.part has a field 'shards' out of range"},
        BadFileCase{"HugeUnsignedSeed",
                    [] { return changed([](Json& root) { root["seed"] = std::uint64_t{1} << 63; }); },
                    "parts/3.part has a field 'seed' out of range"},
        BadFileCase{"TestsAsMap", [] { return changed([](Json& root) { root["tests"] = Json::object(); }); },
                    "parts/3.part has a field 'tests' that is not a list"},
        BadFileCase{"NoMarkers",
                    [] { return changed([](Json& root) { root["tests"][1]["individual"].erase("markers"); }); },
                    "parts/3.part lacks the field 'tests[1].individual.markers'"},
        BadFileCase{"TailCountAboveReplications",
                    [] { return changed([](Json& root) { root["tests"][1]["individual"]["tailCount"] = 1001; }); },
                    "parts/3.part has a field 'tests[1].individual.tailCount' out of range"},
        BadFileCase{"OtherStars",
                    [] { return changed([](Json& root) { root["tests"][1]["individual"]["stars"] = "***"; }); },
                    "parts/3.part has a field 'tests[1].individual.stars' other than \"\", \"*\" or \"**\""},
        BadFileCase{"PowerAsText",
                    [] { return changed([](Json& root) { root["tests"][0]["pair"]["purePower"] = "0.5"; }); },
                    "parts/3.part has a field 'tests[0].pair.purePower' that is not a floating-point number"},
        BadFileCase{"FailureWithoutCum2",
                    [] { return changed([](Json& root) { root["tests"].back()["failedDraw"].erase("cum2"); }); },
                    "parts/3.part lacks the field 'tests[10].failedDraw.cum2'"},
        BadFileCase{
            "TwoKindsOfResult",
            [] { return changed([](Json& root) { root["tests"][0]["individual"] = root["tests"][1]["individual"]; }); },
            "parts/3.part has an entry 'tests[0]' without exactly one of pair, individual, failedDraw"},
        BadFileCase{"TestAsNumber", [] { return changed([](Json& root) { root["tests"][2] = 5; }); },
                    "parts/3.part has an entry 'tests[2]' that is not a map"},
        BadFileCase{"NegativeIndex", [] { return changed([](Json& root) { root["tests"][0]["index"] = -1; }); },
                    "parts/3.part has a field 'tests[0].index' out of range"},
        BadFileCase{"IndicesOutOfOrder",
                    [] { return changed([](Json& root) { root["tests"][2]["index"] = root["tests"][1]["index"]; }); },
                    "parts/3.part has test indices out of increasing order at 'tests[2]'"}),
    [](const ::testing::TestParamInfo<BadFileCase>& test) { return test.param.name; });

}  // namespace
}  // namespace ostrel
