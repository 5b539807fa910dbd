// The partial file: every field reads back as written, doubles to the bit, and
// a file that is damaged, foreign, of another version, lacking a field, out of
// range or built to exhaust the reader is refused with a message that names it.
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

#include "shards/crafted_parts.h"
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
                                             -123.456789012345678,
                                             7.0e-46};

// samplePartial() writes this as its replication count, so the limits for the stars, the shares
// and the refusal cases that use 1001 or speak of 1000 replications all hang on it.
constexpr std::int32_t kReplications = 1000;

// A power as the run computes it: a count over R.
double share(std::int64_t count) { return static_cast<double>(count) / static_cast<double>(kReplications); }

// The stars the run gives a tail count at R = 1000.
std::string starsOf(std::int64_t tailCount) { return tailCount < 10 ? "**" : (tailCount < 50 ? "*" : ""); }

// Builds the part that most tests below start from. Its 22 entries have fixed places that the
// refusal cases rely on: pair tests at the even positions 0 to 18, individual tests at the odd
// ones 1 to 19, a failed draw with `pure` set at 20 and one without it at 21. The values must
// satisfy the reader's own checks, or the cases would be refused for the wrong reason.
PartialFile samplePartial() {
  PartialFile partial;
  partial.header.programVersion = "1.0.0";
  partial.header.dataFingerprint = "md5:900150983cd24fb0d6963f7d28e17f72";
  partial.header.answers = PartAnswers{3, kReplications, 0.01, 100, true, "first try, \"quoted\" and ünïcödé"};
  partial.header.seed = 2147483646;
  partial.header.streams = StreamKind::independent;
  partial.header.shard = 3;
  partial.header.shards = 7;
  std::int64_t index = 2;
  // Takes the doubles two at a time, and `i + 1` in the condition keeps the second of the two in
  // bounds. The 20 values give ten rounds and so twenty entries.
  for (std::size_t i = 0; i + 1 < kAwkwardDoubles.size(); i += 2) {
    // A count from 0 to R: i = 0 gives 0 and i = 2 gives 74. The pair test then holds the shares
    // 0.074 and 0.926, since a power must be a whole number of replications over R; the awkward
    // doubles go into the critical values and ratios, which need only be finite.
    const auto count = static_cast<std::int64_t>(i * 37 % (kReplications + 1));
    // The index advances by 3 and then by 1, giving 5, 6, 9, 10 and so on up to 42: increasing, as
    // the reader demands, but with gaps, as in a shard that holds only some of the schedule.
    partial.tests.push_back({index += 3, PairTestResult{share(count), share(kReplications - count), kAwkwardDoubles[i],
                                                        kAwkwardDoubles[i + 1]}});
    partial.tests.push_back({index += 1, IndividualTestResult{kAwkwardDoubles[i + 1], count, share(1000 - count),
                                                              static_cast<std::int32_t>(i * 100), starsOf(count)}});
  }
  // The sums of a failed draw keep whatever the counts gave, infinities too.
  partial.tests.push_back(
      {index += 1, DrawFailure{true, 0.0, 34, 2147483647, Limits::infinity(), -Limits::infinity(), 35}});
  // Combines an index too large for 32 bits with the largest double below 1 as the random number,
  // where 1 itself is refused. With `pure` false, a last allele of 0 among 0 alleles is accepted.
  partial.tests.push_back(
      {index + 1000000000000, DrawFailure{false, 1.0 - Limits::epsilon() / 2, 0, 0, -0.0, Limits::denorm_min(), 0}});
  return partial;
}

// Comparison by == would take 0.0 and -0.0 for equal, though their sign bits differ; as 64-bit
// integers they are told apart.
std::uint64_t bits(double value) { return std::bit_cast<std::uint64_t>(value); }

void expectSameBits(double read, double written, const std::string& where) {
  EXPECT_EQ(bits(read), bits(written)) << where << ": wrote " << written << ", read " << read;
}

// Compares doubles by their bits and the rest by value. A field added to the format has to be
// added here too, or its loss on the way would go unnoticed. A failed ASSERT ends this function
// alone, and the calling test goes on.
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
    // The kinds must agree before the branches below take the read outcome with std::get, which
    // throws when the variant holds another type.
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
      // Reached when the outcome is neither of the two kinds above. If a further kind were ever
      // added, std::get would throw here, so it could not pass uncompared.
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

// Encodes and decodes in memory; the name passed to decodePartialFile() serves for messages, and
// no such file exists.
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
  // With no tests left, no power or tail count depends on the replications, so default answers can
  // replace the sample's. Those defaults must themselves pass the reader's range checks.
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
  // The folder must hold the part and nothing else, so a helper file used during writing may not
  // be left behind.
  EXPECT_EQ(dir.fileNames(), (std::vector<std::string>{"3.part"}));
  std::string error;
  const std::optional<PartialFile> read = readPartialFile(path, 1 << 20, error);
  ASSERT_TRUE(read.has_value()) << error;
  expectSame(*read, written);

  const std::string missingFolder = (dir / "none" / "3.part").string();
  const std::optional<std::string> failed = writePartialFile(missingFolder, written);
  ASSERT_TRUE(failed.has_value());
  EXPECT_NE(failed->find(missingFolder), std::string::npos) << *failed;

  EXPECT_FALSE(readPartialFile((dir / "4.part").string(), 1 << 20, error));
  EXPECT_EQ(error, "cannot read " + (dir / "4.part").string() + ": No such file or directory");
  // Opening a folder for reading can succeed on Linux, so this case has a message of its own
  // instead of the system's error text.
  EXPECT_FALSE(readPartialFile(dir.path().string(), 1 << 20, error));
  EXPECT_EQ(error, "cannot read " + dir.path().string() + ": it is a folder");
}

TEST(PartialFile, CutAnywhereIsRefusedAsDamaged) {
  const std::vector<std::uint8_t> bytes = encodePartialFile(samplePartial());
  for (std::size_t size = 0; size < bytes.size(); ++size) {
    const std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size));
    std::string error;
    ASSERT_FALSE(decodePartialFile(cut, "parts/3.part", error)) << "cut at " << size;
    // Three answers by length: below 3 bytes the tag is incomplete, so nothing marks the file as a
    // part; from 3 to 24 the tag is there but the 25 bytes of prefix are not; from 25 on the
    // stored checksum can be compared and disagrees with the shortened content. At exactly 25 the
    // content is empty.
    const std::string expected = size < 3    ? "parts/3.part is not an ostrel partial file"
                                 : size < 25 ? "parts/3.part is damaged or truncated"
                                             : "parts/3.part is damaged or truncated: its checksum does not match "
                                               "its contents";
    ASSERT_EQ(error, expected) << "cut at " << size;
  }
  std::vector<std::uint8_t> longer = bytes;
  // A byte added at the end is noticed as well, because the checksum runs to the end of the file
  // and not to the end of the CBOR item.
  longer.push_back(0);
  std::string error;
  EXPECT_FALSE(decodePartialFile(longer, "parts/3.part", error));
  EXPECT_EQ(error, "parts/3.part is damaged or truncated: its checksum does not match its contents");
}

// Every byte of a good part replaced by each of the 255 other values: none reads
// back, since a change of one byte always changes the CRC-32 of the contents and
// a change in the prefix before it is a foreign file, another version or damage.
TEST(PartialFile, EverySingleByteChangeIsRefused) {
  const std::vector<std::uint8_t> bytes = encodePartialFile(samplePartial());
  std::size_t changes = 0;
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    // A fresh copy for each position puts the byte changed before back to its right value, so only
    // one byte differs at a time.
    std::vector<std::uint8_t> changed = bytes;
    for (int value = 0; value < 256; ++value) {
      if (value == bytes[at]) continue;
      changed[at] = static_cast<std::uint8_t>(value);
      std::string error;
      ASSERT_FALSE(decodePartialFile(changed, "parts/3.part", error)) << "byte " << at << " = " << value;
      // rfind with position 0 finds the text only at the very start, so this checks that the
      // message begins with the file's name. The rest of it varies with the position of the byte.
      ASSERT_EQ(error.rfind("parts/3.part ", 0), 0u) << error;
      ++changes;
    }
  }
  EXPECT_EQ(changes, bytes.size() * 255);
}

using testing::kPartContentAt;

// Version 2 is what the refusal messages below call the version this program reads, so the default
// and those texts have to move together with the format. A case passes another number to be
// refused on the version.
std::vector<std::uint8_t> withContent(const std::vector<std::uint8_t>& content, std::uint8_t version = 2) {
  return testing::partWithContent(content, version);
}

// The file's content as JSON, changed by `change`, encoded again with a good
// checksum: a part crafted by hand rather than damaged on its way.
std::vector<std::uint8_t> changed(const std::function<void(Json&)>& change) {
  const std::vector<std::uint8_t> bytes = encodePartialFile(samplePartial());
  Json root = Json::from_cbor(bytes.begin() + kPartContentAt, bytes.end());
  change(root);
  // The prefix and its checksum are made afresh for the altered content, so the reader accepts
  // them and goes on to the fields; with the old checksum these cases would all end as damaged.
  return withContent(Json::to_cbor(root));
}

// A file of the first layout: the tag, then the content map with its format and version.
std::vector<std::uint8_t> firstLayout(const std::function<void(Json&)>& change) {
  const std::vector<std::uint8_t> bytes = encodePartialFile(samplePartial());
  Json root = Json::from_cbor(bytes.begin() + kPartContentAt, bytes.end());
  // In this layout the name and version are keys of the map itself and no checksum stands before
  // it, so the reader has to look inside the content to recognise it.
  root["format"] = "ostrel-partial";
  root["version"] = 1;
  // Runs after the two keys are set, so that a case can overwrite them, as the one with another
  // format name does.
  change(root);
  std::vector<std::uint8_t> old = {0xd9, 0xd9, 0xf7};
  // This overload appends to `old`, which leaves the three bytes of the tag in front.
  Json::to_cbor(root, old);
  return old;
}

struct BadFileCase {
  std::string name;
  // A function and not the bytes themselves, so the file is built inside the test that uses it and
  // not while the cases are listed.
  std::function<std::vector<std::uint8_t>()> bytes;
  std::string message;
};

// Shared by the three groups of cases below. The group's name goes in front of the test's name, so
// case names need to be unique only within their group.
class PartialFileRefused : public ::testing::TestWithParam<BadFileCase> {};

// The message is compared whole, which shows not only that a file is refused but that the intended
// check refused it.
TEST_P(PartialFileRefused, WithAMessageThatNamesTheFileAndTheFault) {
  std::string error;
  EXPECT_FALSE(decodePartialFile(GetParam().bytes(), "parts/3.part", error));
  EXPECT_EQ(error, GetParam().message);
}

std::vector<std::uint8_t> textBytes(const std::string& text) { return {text.begin(), text.end()}; }

const std::string kMalformed = "parts/3.part is not a well-formed partial file: ";

// Files that are not parts of version 2. The reader has to tell three things apart: something else
// entirely, a part of another version, whose number it names, and a file that starts with the tag
// but can be followed no further.
INSTANTIATE_TEST_SUITE_P(
    Foreign, PartialFileRefused,
    ::testing::Values(BadFileCase{"DataFile", [] { return textBytes("N01 north Mic1 120 124\n"); },
                                  "parts/3.part is not an ostrel partial file"},
                      BadFileCase{"OtherCborFile",
                                  [] {
                                    std::vector<std::uint8_t> bytes = {0xd9, 0xd9, 0xf7};
                                    Json::to_cbor(Json{{"name", "something else"}}, bytes);
                                    return bytes;
                                  },
                                  "parts/3.part is not an ostrel partial file"},
                      BadFileCase{"OtherFormatName",
                                  [] {
                                    std::vector<std::uint8_t> bytes = encodePartialFile(samplePartial());
                                    // The name follows 3 bytes of tag, 1 of list header and 1 of
                                    // text header, so byte 5 is its first letter, and its 14
                                    // characters end just before the version at 19. The comparison
                                    // therefore minds upper and lower case.
                                    bytes[5] = 'O';
                                    return bytes;
                                  },
                                  "parts/3.part is not an ostrel partial file"},
                      BadFileCase{"CborWithoutItsTag",
                                  [] {
                                    std::vector<std::uint8_t> bytes = encodePartialFile(samplePartial());
                                    // Leaves out the three bytes of the tag and nothing else: the
                                    // name, version and checksum behind it are intact, but a part
                                    // must start with the tag.
                                    return std::vector<std::uint8_t>(bytes.begin() + 3, bytes.end());
                                  },
                                  "parts/3.part is not an ostrel partial file"},
                      BadFileCase{"LaterVersion", [] { return withContent({0xa0}, 3); },
                                  "parts/3.part is a partial file of format version 3; this ostrel reads version 2"},
                      BadFileCase{"FirstLayout", [] { return firstLayout([](Json&) {}); },
                                  "parts/3.part is a partial file of format version 1; this ostrel reads version 2"},
                      BadFileCase{"FirstLayoutOfAnotherFormat",
                                  [] { return firstLayout([](Json& root) { root["format"] = "ostrel-report"; }); },
                                  "parts/3.part is not an ostrel partial file"},
                      BadFileCase{"FirstLayoutNestedDeep",
                                  [] {
                                    std::vector<std::uint8_t> bytes = {0xd9, 0xd9, 0xf7};
                                    // Each level takes 3 bytes, so this makes about 300,000 bytes
                                    // behind the tag. The search for a first-layout version must
                                    // give up without one nested call per level, which could
                                    // exhaust the stack.
                                    const std::vector<std::uint8_t> deep = testing::deepMaps(100000);
                                    bytes.insert(bytes.end(), deep.begin(), deep.end());
                                    return bytes;
                                  },
                                  "parts/3.part is damaged or truncated"}),
    [](const ::testing::TestParamInfo<BadFileCase>& test) { return test.param.name; });

// Partial files crafted to exhaust the reader: valid CBOR with a good checksum. The
// parser would recurse once per level or reserve what a header declares.
INSTANTIATE_TEST_SUITE_P(
    Hostile, PartialFileRefused,
    ::testing::Values(BadFileCase{"ListsThousandsDeep", [] { return withContent(testing::deepLists(5000)); },
                                  kMalformed + "its lists and maps nest deeper than 16 levels"},
                      BadFileCase{"MapsThousandsDeep", [] { return withContent(testing::deepMaps(5000)); },
                                  kMalformed + "its lists and maps nest deeper than 16 levels"},
                      BadFileCase{"ListOfTwoToTheSixtyItems", [] { return withContent(testing::hugeListHeader()); },
                                  kMalformed + "a list declares 1152921504606846976 items where 0 bytes remain"},
                      BadFileCase{"MapLongerThanItsBytes",
                                  [] {
                                    // The header takes 3 bytes and states 65535 entries; only the
                                    // key 'k' and one value follow, 3 bytes in all. Refusing on
                                    // the count alone avoids making room for entries that cannot
                                    // be there.
                                    return withContent({0xb9, 0xff, 0xff, 0x61, 'k', 0x00});
                                  },
                                  kMalformed + "a map declares 65535 items where 3 bytes remain"},
                      BadFileCase{"TextLongerThanItsBytes",
                                  [] {
                                    // The length is 2^32, whose low 32 bits are all zero: kept in
                                    // a 32-bit integer it would become 0, and the text would seem
                                    // to fit.
                                    return withContent({0x7b, 0, 0, 0, 1, 0, 0, 0, 0, 'a'});
                                  },
                                  kMalformed + "a string declares 4294967296 bytes where 1 remain"},
                      BadFileCase{"ListOfIndefiniteLength",
                                  [] {
                                    // Valid CBOR, but a list of this kind ends at a marker byte
                                    // and states no length that could be compared with the bytes
                                    // left.
                                    return withContent({0x9f, 0x00, 0xff});
                                  },
                                  kMalformed + "it holds an item of indefinite length"},
                      BadFileCase{"Tagged",
                                  [] {
                                    return withContent({0xc1, 0x00});
                                  },
                                  kMalformed + "it holds a tag"},
                      BadFileCase{"TwoItems",
                                  [] {
                                    // A complete empty map with a second one behind it. The
                                    // surplus has to be noticed before the fields of the first are
                                    // looked for, or the message would be about a missing field.
                                    return withContent({0xa0, 0xa0});
                                  },
                                  kMalformed + "more bytes follow its end"},
                      BadFileCase{"MapWithANumberAsKey",
                                  [] {
                                    // The form is sound, so the checks on depth and length let it
                                    // pass. It is the JSON library that refuses it, since its
                                    // objects take only strings as keys.
                                    return withContent({0xa1, 0x01, 0x02});
                                  },
                                  kMalformed + "its CBOR cannot be read"},
                      BadFileCase{"ObservedRatioNaN",
                                  [] {
                                    return changed([](Json& root) {
                                      // NaN is sound CBOR, so this file passes the checks on form
                                      // and stops at the field. tests[1] is the first individual
                                      // test of the sample.
                                      root["tests"][1]["individual"]["observedRatio"] = Limits::quiet_NaN();
                                    });
                                  },
                                  "parts/3.part has a field 'tests[1].individual.observedRatio' that is not finite"}),
    [](const ::testing::TestParamInfo<BadFileCase>& test) { return test.param.name; });

// All cases but the first alter the sample. Some sit at a limit: 1001 is one above the
// replications, 0.0005 is half of one replication, shard 8 exceeds the 7 shards, and 2^63 is one
// more than a signed 64-bit integer holds. Others break the agreement of two fields: tests[1] has
// tail count 0 with "**", and a count of 10 calls for "*"; with 35 alleles the last is 34, so 35
// is refused. A repeated index counts as out of order, so indices must strictly increase.
INSTANTIATE_TEST_SUITE_P(
    Fields, PartialFileRefused,
    ::testing::Values(
        BadFileCase{"ContentAsList", [] { return withContent({0x80}); },
                    "parts/3.part holds content that is not a map"},
        BadFileCase{"NoSeed", [] { return changed([](Json& root) { root.erase("seed"); }); },
                    "parts/3.part lacks the field 'seed'"},
        BadFileCase{"NoReplications", [] { return changed([](Json& root) { root["answers"].erase("replications"); }); },
                    "parts/3.part lacks the field 'answers.replications'"},
        BadFileCase{"AlphaAsInteger", [] { return changed([](Json& root) { root["answers"]["alpha"] = 1; }); },
                    "parts/3.part has a field 'answers.alpha' that is not a floating-point number"},
        BadFileCase{"AlphaNaN",
                    [] { return changed([](Json& root) { root["answers"]["alpha"] = Limits::quiet_NaN(); }); },
                    "parts/3.part has a field 'answers.alpha' out of range"},
        BadFileCase{"DivisorAboveReplications",
                    [] { return changed([](Json& root) { root["answers"]["alphaDivisor"] = 1001; }); },
                    "parts/3.part has a field 'answers.alphaDivisor' out of range"},
        BadFileCase{"NoGenerationClass",
                    [] { return changed([](Json& root) { root["answers"]["generationClasses"] = 0; }); },
                    "parts/3.part has a field 'answers.generationClasses' out of range"},
        BadFileCase{"ListDataAsNumber", [] { return changed([](Json& root) { root["answers"]["listData"] = 1; }); },
                    "parts/3.part has a field 'answers.listData' that is not true or false"},
        BadFileCase{"CommentOfTwoLines",
                    [] { return changed([](Json& root) { root["answers"]["comment"] = "one\nline"; }); },
                    "parts/3.part has a field 'answers.comment' with a line end"},
        BadFileCase{"ProgramWithAnEscape", [] { return changed([](Json& root) { root["program"] = "1.0\x1b[2J"; }); },
                    "parts/3.part has a field 'program' that is not a version"},
        BadFileCase{"DataNotAFingerprint", [] { return changed([](Json& root) { root["data"] = "md5:0"; }); },
                    "parts/3.part has a field 'data' that is not a fingerprint of data"},
        BadFileCase{"OtherStreams", [] { return changed([](Json& root) { root["streams"] = "shared"; }); },
                    "parts/3.part has a field 'streams' that is neither 'exact' nor 'independent'"},
        BadFileCase{"ShardAboveShards", [] { return changed([](Json& root) { root["shard"] = 8; }); },
                    "parts/3.part has a field 'shard' out of range"},
        BadFileCase{"ShardZero", [] { return changed([](Json& root) { root["shard"] = 0; }); },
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
        BadFileCase{"NegativeMarkers",
                    [] { return changed([](Json& root) { root["tests"][1]["individual"]["markers"] = -1; }); },
                    "parts/3.part has a field 'tests[1].individual.markers' out of range"},
        BadFileCase{"TailCountAboveReplications",
                    [] { return changed([](Json& root) { root["tests"][1]["individual"]["tailCount"] = 1001; }); },
                    "parts/3.part has a field 'tests[1].individual.tailCount' out of range"},
        BadFileCase{"OtherStars",
                    [] { return changed([](Json& root) { root["tests"][1]["individual"]["stars"] = "***"; }); },
                    "parts/3.part has a field 'tests[1].individual.stars' other than \"\", \"*\" or \"**\""},
        BadFileCase{"StarsOfAnotherTailCount",
                    [] { return changed([](Json& root) { root["tests"][1]["individual"]["tailCount"] = 10; }); },
                    "parts/3.part has a field 'tests[1].individual.stars' that does not agree with its tailCount"},
        BadFileCase{"InfiniteObservedRatio",
                    [] {
                      // Infinity is refused here, while the sums of a failed draw in the sample
                      // hold infinities and read back.
                      return changed(
                          [](Json& root) { root["tests"][1]["individual"]["observedRatio"] = -Limits::infinity(); });
                    },
                    "parts/3.part has a field 'tests[1].individual.observedRatio' that is not finite"},
        BadFileCase{"PowerAboveOne",
                    [] { return changed([](Json& root) { root["tests"][1]["individual"]["power"] = 1.001; }); },
                    "parts/3.part has a field 'tests[1].individual.power' out of range"},
        BadFileCase{"PowerNotAShareOfTheReplications",
                    [] { return changed([](Json& root) { root["tests"][0]["pair"]["mixturePower"] = 0.0005; }); },
                    "parts/3.part has a field 'tests[0].pair.mixturePower' that is not a share of the 1000 "
                    "replications"},
        BadFileCase{"NegativePower",
                    [] { return changed([](Json& root) { root["tests"][0]["pair"]["purePower"] = -0.001; }); },
                    "parts/3.part has a field 'tests[0].pair.purePower' out of range"},
        BadFileCase{"PowerAsText",
                    [] { return changed([](Json& root) { root["tests"][0]["pair"]["purePower"] = "0.5"; }); },
                    "parts/3.part has a field 'tests[0].pair.purePower' that is not a floating-point number"},
        BadFileCase{
            "CriticalValueNaN",
            [] { return changed([](Json& root) { root["tests"][0]["pair"]["pureCritical"] = Limits::quiet_NaN(); }); },
            "parts/3.part has a field 'tests[0].pair.pureCritical' that is not finite"},
        BadFileCase{"FailureWithoutCum2",
                    [] { return changed([](Json& root) { root["tests"].back()["failedDraw"].erase("cum2"); }); },
                    "parts/3.part lacks the field 'tests[21].failedDraw.cum2'"},
        BadFileCase{"FailureAtRandomNumberOne",
                    [] { return changed([](Json& root) { root["tests"].back()["failedDraw"]["randomNum"] = 1.0; }); },
                    "parts/3.part has a field 'tests[21].failedDraw.randomNum' out of range"},
        BadFileCase{"PureFailureAtAnotherAllele",
                    [] { return changed([](Json& root) { root["tests"][20]["failedDraw"]["lastAllele"] = 35; }); },
                    "parts/3.part has a field 'tests[20].failedDraw.lastAllele' other than the last of its alleles"},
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
