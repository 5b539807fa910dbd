/*
 * Turns the results of a shard into the bytes of a partial file and back, and moves those bytes to
 * and from disk. Writing builds one JSON value, encodes it as CBOR behind a fixed prefix and
 * commits the file once it is complete. Reading passes through ever finer checks: size, prefix,
 * version, checksum, CBOR bounds, then the types and ranges of the fields. The field readers throw
 * BadContent with the tail of a message, and decodePartialFile puts the file name before it. The
 * header is read ahead of the tests because its replications bound their values.
 */
#include "shards/partial_file.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <nlohmann/json.hpp>

#include "shards/cbor_bounds.h"
#include "shards/shard_plan.h"
#include "util/staged_file.h"

namespace ostrel {
namespace {

using Json = nlohmann::json;

// The file opens with a fixed prefix that is itself CBOR: the self-describe tag
// (55799), so tools that know CBOR read the file as it is and a file of another
// kind is told apart at its first bytes, then a list of four: the format's name,
// its version, the CRC-32 of the content that follows, and the content, a map.
constexpr std::uint8_t kSelfDescribeTag[] = {0xd9, 0xd9, 0xf7};
constexpr std::uint8_t kListOfFour = 0x84;
constexpr std::uint8_t kFormatNameHeader = 0x6e;  // a text of 14 bytes
// The tag, the list header, the text header and the name come first: 3 + 1 + 1 + 14 = 19. A name
// of another length would move this offset and need another kFormatNameHeader.
constexpr std::size_t kVersionAt = 19;
constexpr std::uint8_t kFourByteInteger = 0x1a;
// The version byte and the integer header take bytes 19 and 20, so the checksum fills 21 to 24 and
// the content starts at 25.
constexpr std::size_t kChecksumAt = kVersionAt + 2;
constexpr std::size_t kContentAt = kChecksumAt + 4;
// The content holds lists and maps four deep; room is left for keys a later
// version may add.
constexpr std::size_t kMaxNesting = 16;

// Shared by the writer and the reader, so both agree on every byte before the version.
std::vector<std::uint8_t> formatPrefix() {
  std::vector<std::uint8_t> prefix(std::begin(kSelfDescribeTag), std::end(kSelfDescribeTag));
  prefix.push_back(kListOfFour);
  prefix.push_back(kFormatNameHeader);
  for (const char* c = kPartialFormatName; *c != '\0'; ++c) prefix.push_back(static_cast<std::uint8_t>(*c));
  return prefix;
}

std::uint32_t checksumOf(const std::uint8_t* bytes, std::size_t size) {
  // The inner call with Z_NULL gives zlib's starting value. crc32_z takes its length as a size_t,
  // so a large size is not cut down to the narrower type that crc32 takes.
  return static_cast<std::uint32_t>(crc32_z(crc32_z(0L, Z_NULL, 0), bytes, size));
}

Json answersJson(const PartAnswers& answers) {
  return Json{{"generationClasses", answers.generationClasses},
              {"replications", answers.replications},
              {"alpha", answers.alpha},
              {"alphaDivisor", answers.alphaDivisor},
              {"listData", answers.listData},
              {"comment", answers.comment}};
}

Json failureJson(const DrawFailure& failure) {
  return Json{{"pure", failure.pure},           {"randomNum", failure.randomNum}, {"lastAllele", failure.lastAllele},
              {"lastCount", failure.lastCount}, {"cum1", failure.cum1},           {"cum2", failure.cum2},
              {"alleles", failure.alleles}};
}

// The key that holds the outcome also tells its kind, so an entry gets one of "pair", "individual"
// and "failedDraw"; readTest refuses an entry with none or several.
Json testJson(const ShardTestResult& test) {
  Json entry{{"index", test.index}};
  if (const auto* pair = std::get_if<PairTestResult>(&test.outcome)) {
    entry["pair"] = Json{{"purePower", pair->purePower},
                         {"mixturePower", pair->mixturePower},
                         {"pureCritical", pair->pureCritical},
                         {"mixtureCritical", pair->mixtureCritical}};
  } else if (const auto* individual = std::get_if<IndividualTestResult>(&test.outcome)) {
    entry["individual"] = Json{{"observedRatio", individual->observedRatio},
                               {"tailCount", individual->tailCount},
                               {"power", individual->power},
                               {"markers", individual->markers},
                               {"stars", individual->stars}};
  } else {
    entry["failedDraw"] = failureJson(std::get<DrawFailure>(test.outcome));
  }
  return entry;
}

// A field that is missing, of the wrong type or out of range: the message's tail.
struct BadContent {
  std::string what;
};

// Fields at the top level have an empty path: "seed" stays "seed", while "alpha" under "answers"
// becomes "answers.alpha".
std::string join(const std::string& path, const std::string& key) { return path.empty() ? key : path + "." + key; }

// `what` has to read on from the quoted name, as in "has a field 'answers.alpha' out of range".
[[noreturn]] void badField(const std::string& path, const std::string& key, const std::string& what) {
  throw BadContent{"has a field '" + join(path, key) + "' " + what};
}

// Returns a reference into `object`, not a copy, so the parsed root must stay alive while the
// result is in use.
const Json& field(const Json& object, const std::string& path, const std::string& key) {
  const auto found = object.find(key);
  if (found == object.end()) throw BadContent{"lacks the field '" + join(path, key) + "'"};
  return *found;
}

[[noreturn]] void wrongType(const std::string& path, const std::string& key, const char* expected) {
  badField(path, key, std::string("that is not ") + expected);
}

const Json& objectField(const Json& object, const std::string& path, const std::string& key) {
  const Json& value = field(object, path, key);
  if (!value.is_object()) wrongType(path, key, "a map");
  return value;
}

std::int64_t integerField(const Json& object, const std::string& path, const std::string& key, std::int64_t low,
                          std::int64_t high) {
  const Json& value = field(object, path, key);
  if (!value.is_number_integer()) wrongType(path, key, "a whole number");
  // An unsigned CBOR integer can exceed the signed range, and the conversion below would make 2^64
  // - 1 into -1. It is therefore compared as unsigned first. The cast of `high` needs a limit that
  // is not negative, which holds for the callers here.
  if (value.is_number_unsigned() && value.get<std::uint64_t>() > static_cast<std::uint64_t>(high)) {
    badField(path, key, "out of range");
  }
  const auto number = value.get<std::int64_t>();
  if (number < low || number > high) badField(path, key, "out of range");
  return number;
}

std::int32_t int32Field(const Json& object, const std::string& path, const std::string& key,
                        std::int32_t low = std::numeric_limits<std::int32_t>::min(),
                        std::int32_t high = std::numeric_limits<std::int32_t>::max()) {
  return static_cast<std::int32_t>(integerField(object, path, key, low, high));
}

double doubleField(const Json& object, const std::string& path, const std::string& key) {
  const Json& value = field(object, path, key);
  // A whole number is refused even where it would convert exactly. The writer's doubles still
  // pass, since 1.0 is encoded as a floating-point item and not as the integer 1.
  if (!value.is_number_float()) wrongType(path, key, "a floating-point number");
  return value.get<double>();
}

double finiteField(const Json& object, const std::string& path, const std::string& key) {
  const double value = doubleField(object, path, key);
  if (!std::isfinite(value)) badField(path, key, "that is not finite");
  return value;
}

// A power: the share of the R simulated replicates beyond a critical value,
// count / R as the run divides it, so 0 <= power <= 1 and a whole count.
double powerField(const Json& object, const std::string& path, const std::string& key, std::int32_t replications) {
  const double power = doubleField(object, path, key);
  // The condition is negated as a whole so that NaN, which fails both comparisons, is refused as
  // well.
  if (!(power >= 0.0 && power <= 1.0)) badField(path, key, "out of range");
  const double r = static_cast<double>(replications);
  const double count = std::nearbyint(power * r);
  // Finds the nearest whole count and repeats the division, comparing exactly. With 1000
  // replications, 0.25 gives 250 and 250 / 1000 is the same double, while 0.2505 lies between two
  // counts and is refused. The replications are at least 1 here, as readAnswers demands.
  if (count / r != power) {
    badField(path, key, "that is not a share of the " + std::to_string(replications) + " replications");
  }
  return power;
}

bool boolField(const Json& object, const std::string& path, const std::string& key) {
  const Json& value = field(object, path, key);
  if (!value.is_boolean()) wrongType(path, key, "true or false");
  return value.get<bool>();
}

std::string stringField(const Json& object, const std::string& path, const std::string& key) {
  const Json& value = field(object, path, key);
  if (!value.is_string()) wrongType(path, key, "a text");
  return value.get<std::string>();
}

// The stars of an individual test follow from its tail count: "**" when fewer
// than R / 100 simulated members lie at or below the observed ratio, "*" when
// fewer than R / 20, as the run's order statistics give them.
const char* starsOfTailCount(std::int64_t tailCount, std::int32_t replications) {
  // These are integer divisions: with 1000 replications the limits are 10 and 50, so 9 gives "**",
  // 10 to 49 give "*" and 50 gives none. Below 20 replications both limits are 0 and no count
  // earns a star.
  if (tailCount < replications / 100) return "**";
  if (tailCount < replications / 20) return "*";
  return "";
}

bool isVersionText(const std::string& text) {
  constexpr std::size_t kLongest = 64;
  if (text.empty() || text.size() > kLongest) return false;
  for (const char c : text) {
    // Accepts printable ASCII without the space, which keeps line ends and control characters out
    // of the messages that quote the version.
    if (c < '!' || c > '~') return false;
  }
  return true;
}

bool isFingerprint(const std::string& text) {
  constexpr std::size_t kDigits = 32;
  if (text.size() != 4 + kDigits || text.compare(0, 4, "md5:") != 0) return false;
  for (std::size_t i = 4; i < text.size(); ++i) {
    const char c = text[i];
    // Upper-case digits are refused because the merge compares fingerprints as plain text, where
    // "AB" and "ab" would count as different data.
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

PartAnswers readAnswers(const Json& object) {
  const std::string path = "answers";
  PartAnswers answers;
  answers.generationClasses = int32Field(object, path, "generationClasses", 1);
  answers.replications = int32Field(object, path, "replications", 1);
  answers.alpha = doubleField(object, path, "alpha");
  if (!(answers.alpha > 0.0 && answers.alpha <= 1.0)) badField(path, "alpha", "out of range");
  // The replications are the upper limit here, so they must be read first: with 1000 of them the
  // divisor may be 1 to 1000.
  answers.alphaDivisor = int32Field(object, path, "alphaDivisor", 1, answers.replications);
  answers.listData = boolField(object, path, "listData");
  answers.comment = stringField(object, path, "comment");
  if (answers.comment.find_first_of("\r\n") != std::string::npos) badField(path, "comment", "with a line end");
  return answers;
}

StreamKind readStreamKind(const Json& object) {
  const std::string name = stringField(object, "", "streams");
  if (name == streamKindName(StreamKind::exact)) return StreamKind::exact;
  if (name == streamKindName(StreamKind::independent)) return StreamKind::independent;
  // badField does not return, so this path needs no value.
  badField("", "streams", "that is neither 'exact' nor 'independent'");
}

PartialHeader readHeader(const Json& root) {
  PartialHeader header;
  header.programVersion = stringField(root, "", "program");
  if (!isVersionText(header.programVersion)) badField("", "program", "that is not a version");
  header.dataFingerprint = stringField(root, "", "data");
  if (!isFingerprint(header.dataFingerprint)) badField("", "data", "that is not a fingerprint of data");
  header.answers = readAnswers(objectField(root, "", "answers"));
  header.seed = integerField(root, "", "seed", 0, std::numeric_limits<std::int64_t>::max());
  header.streams = readStreamKind(root);
  // The count is read before the shard's own number because it is that number's upper limit: of 8
  // shards, 8 is accepted and 9 is not. checkPartHeaders relies on this range when it uses the
  // number as a subscript.
  header.shards = int32Field(root, "", "shards", 1, kMaxShards);
  header.shard = int32Field(root, "", "shard", 1, header.shards);
  return header;
}

PairTestResult readPairTest(const Json& pair, const std::string& at, std::int32_t replications) {
  PairTestResult result;
  result.purePower = powerField(pair, at, "purePower", replications);
  result.mixturePower = powerField(pair, at, "mixturePower", replications);
  // A critical value may be negative or large but must be finite, unlike the powers, which must be
  // shares of the replications.
  result.pureCritical = finiteField(pair, at, "pureCritical");
  result.mixtureCritical = finiteField(pair, at, "mixtureCritical");
  return result;
}

IndividualTestResult readIndividualTest(const Json& row, const std::string& at, std::int32_t replications) {
  IndividualTestResult individual;
  individual.observedRatio = finiteField(row, at, "observedRatio");
  individual.tailCount = integerField(row, at, "tailCount", 0, replications);
  individual.power = powerField(row, at, "power", replications);
  individual.markers = int32Field(row, at, "markers", 0);
  individual.stars = stringField(row, at, "stars");
  if (individual.stars != "" && individual.stars != "*" && individual.stars != "**") {
    badField(at, "stars", "other than \"\", \"*\" or \"**\"");
  }
  // The stars repeat what the tail count already says, so the two must agree: with 1000
  // replications, a tailCount of 30 goes with "*" and nothing else.
  if (individual.stars != starsOfTailCount(individual.tailCount, replications)) {
    badField(at, "stars", "that does not agree with its tailCount");
  }
  return individual;
}

DrawFailure readFailedDraw(const Json& draw, const std::string& at) {
  DrawFailure failure;
  failure.pure = boolField(draw, at, "pure");
  failure.randomNum = doubleField(draw, at, "randomNum");
  // The range is half open, so 0.0 is accepted and 1.0 is not; NaN fails too.
  if (!(failure.randomNum >= 0.0 && failure.randomNum < 1.0)) badField(at, "randomNum", "out of range");
  // The sums at the failure may be anything the counts gave, not a number included.
  failure.cum1 = doubleField(draw, at, "cum1");
  failure.cum2 = doubleField(draw, at, "cum2");
  failure.alleles = int32Field(draw, at, "alleles", 0);
  failure.lastAllele = int32Field(draw, at, "lastAllele", -1);
  failure.lastCount = int32Field(draw, at, "lastCount", 0);
  // In a pure draw the last allele is tied to the count: 5 alleles require 4, and 0 alleles
  // require -1, which is why the lower limit of lastAllele is -1. Other draws are not held to
  // this.
  if (failure.pure && failure.lastAllele != failure.alleles - 1) {
    badField(at, "lastAllele", "other than the last of its alleles");
  }
  return failure;
}

ShardTestResult readTest(const Json& entry, const std::string& path, std::int32_t replications) {
  if (!entry.is_object()) throw BadContent{"has an entry '" + path + "' that is not a map"};
  ShardTestResult test;
  test.index = integerField(entry, path, "index", 0, std::numeric_limits<std::int64_t>::max());
  // Counts the kinds present. Once the sum is known to be 1, the last branch below can take
  // "failedDraw" as given.
  const int kinds = static_cast<int>(entry.contains("pair")) + static_cast<int>(entry.contains("individual")) +
                    static_cast<int>(entry.contains("failedDraw"));
  if (kinds != 1) throw BadContent{"has an entry '" + path + "' without exactly one of pair, individual, failedDraw"};
  if (entry.contains("pair")) {
    test.outcome = readPairTest(objectField(entry, path, "pair"), path + ".pair", replications);
  } else if (entry.contains("individual")) {
    test.outcome = readIndividualTest(objectField(entry, path, "individual"), path + ".individual", replications);
  } else {
    test.outcome = readFailedDraw(objectField(entry, path, "failedDraw"), path + ".failedDraw");
  }
  return test;
}

PartialFile readContent(const Json& root) {
  if (!root.is_object()) throw BadContent{"holds content that is not a map"};
  PartialFile partial;
  partial.header = readHeader(root);
  const Json& tests = field(root, "", "tests");
  if (!tests.is_array()) wrongType("", "tests", "a list");
  partial.tests.reserve(tests.size());
  for (std::size_t i = 0; i < tests.size(); ++i) {
    const std::string path = "tests[" + std::to_string(i) + "]";
    // The replications come from the header read above, since powers and tail counts can only be
    // judged against them.
    partial.tests.push_back(readTest(tests[i], path, partial.header.answers.replications));
    // The order is strict, so a repeated index is refused as well: 3, 5, 5 fails at the third
    // entry.
    if (i > 0 && partial.tests[i].index <= partial.tests[i - 1].index) {
      throw BadContent{"has test indices out of increasing order at '" + path + "'"};
    }
  }
  return partial;
}

// A CBOR item built into memory once its bounds are proven; nothing when the
// bytes are not such an item, with `fault` saying why.
std::optional<Json> boundedCbor(const std::uint8_t* bytes, std::size_t size, std::string& fault) {
  if (std::optional<std::string> bounds = cborBoundsFault(bytes, size, kMaxNesting)) {
    fault = *bounds;
    return std::nullopt;
  }
  try {
    // With exceptions turned off, a parse error comes back as a discarded value, which the next
    // line tests. Strict mode refuses bytes left over after the item.
    Json item = Json::from_cbor(bytes, bytes + size, /*strict=*/true, /*allow_exceptions=*/false,
                                Json::cbor_tag_handler_t::error);
    if (!item.is_discarded()) return item;
  } catch (const std::exception&) {
    // Refused below like any item the parser does not take.
  }
  fault = "its CBOR cannot be read";
  return std::nullopt;
}

std::string versionMessage(std::uint64_t version) {
  return "is a partial file of format version " + std::to_string(version) + "; this ostrel reads version " +
         std::to_string(kPartialFormatVersion);
}

// A file of the first layout, a map right after the tag with its format and
// version among its keys: only its version is read, to say why it is refused.
std::string firstLayoutFault(const std::vector<std::uint8_t>& bytes) {
  const std::size_t tagSize = sizeof kSelfDescribeTag;
  std::string fault;
  // The tag is skipped because boundedCbor refuses tags, even this one.
  const std::optional<Json> root = boundedCbor(bytes.data() + tagSize, bytes.size() - tagSize, fault);
  if (!root) return "is damaged or truncated";
  // The caller has seen that the item after the tag is a map, so it can be searched by key. A
  // missing or different format name means a file of another kind, not a damaged one.
  const auto format = root->find("format");
  if (format == root->end() || *format != kPartialFormatName) return "is not an ostrel partial file";
  const auto version = root->find("version");
  if (version == root->end() || !version->is_number_unsigned()) return "is damaged or truncated";
  return versionMessage(version->get<std::uint64_t>());
}

// Why the bytes are not a partial file this program reads, or its content.
PartialFile decodeContent(const std::vector<std::uint8_t>& bytes) {
  const std::size_t tagSize = sizeof kSelfDescribeTag;
  // The size is tested first so that memcmp does not read past the end of a very short file.
  if (bytes.size() < tagSize || std::memcmp(bytes.data(), kSelfDescribeTag, tagSize) != 0) {
    throw BadContent{"is not an ostrel partial file"};
  }
  // The top three bits give the major type: 5 is a map, while the list header 0x84 gives 4. This
  // has to come before the prefix comparison, which would call a file of the first layout no
  // partial file at all.
  if (bytes.size() > tagSize && (bytes[tagSize] >> 5) == 5) throw BadContent{firstLayoutFault(bytes)};
  const std::vector<std::uint8_t> prefix = formatPrefix();
  // Compares only the bytes that are there, so a file cut off inside the prefix is reported as
  // damaged by the size check that follows, not as a file of another kind.
  const std::size_t known = std::min(bytes.size(), prefix.size());
  if (std::memcmp(bytes.data(), prefix.data(), known) != 0) throw BadContent{"is not an ostrel partial file"};
  if (bytes.size() < kContentAt) throw BadContent{"is damaged or truncated"};
  // The version, a whole number below 24, is the byte itself.
  const std::uint8_t version = bytes[kVersionAt];
  if (version >= 24) throw BadContent{"is damaged or truncated"};
  // Judged before the checksum, so that a file of another version is refused by its version,
  // whatever follows that byte.
  if (version != kPartialFormatVersion) throw BadContent{versionMessage(version)};
  if (bytes[kChecksumAt - 1] != kFourByteInteger) throw BadContent{"is damaged or truncated"};
  std::uint32_t stored = 0;
  // Most significant byte first, as CBOR stores integers: 12 34 56 78 becomes 0x12345678.
  for (std::size_t b = 0; b < 4; ++b) stored = stored << 8 | bytes[kChecksumAt + b];
  const std::size_t contentSize = bytes.size() - kContentAt;
  // Tested before parsing, so that accidental damage is reported as such. A matching checksum says
  // nothing of whether the content makes sense, so the bounds and field checks still follow.
  if (checksumOf(bytes.data() + kContentAt, contentSize) != stored) {
    throw BadContent{"is damaged or truncated: its checksum does not match its contents"};
  }
  std::string fault;
  const std::optional<Json> root = boundedCbor(bytes.data() + kContentAt, contentSize, fault);
  if (!root) throw BadContent{"is not a well-formed partial file: " + fault};
  // readContent copies what it needs into the result, so `root` may end with this function.
  return readContent(*root);
}

}  // namespace

const char* streamKindName(StreamKind kind) { return kind == StreamKind::exact ? "exact" : "independent"; }

std::vector<std::uint8_t> encodePartialFile(const PartialFile& partial) {
  const PartialHeader& header = partial.header;
  Json tests = Json::array();
  for (const ShardTestResult& test : partial.tests) tests.push_back(testJson(test));
  const Json content{{"program", header.programVersion},
                     {"data", header.dataFingerprint},
                     {"answers", answersJson(header.answers)},
                     {"seed", header.seed},
                     {"streams", streamKindName(header.streams)},
                     {"shard", header.shard},
                     {"shards", header.shards},
                     {"tests", std::move(tests)}};
  std::vector<std::uint8_t> bytes = formatPrefix();
  // One byte is a complete CBOR integer only below 24, so a larger format version would need
  // another layout here and in decodeContent.
  bytes.push_back(static_cast<std::uint8_t>(kPartialFormatVersion));
  bytes.push_back(kFourByteInteger);
  // Grows the bytes from 21 to 25, leaving four zeros for the checksum, which cannot be known
  // until the content is written.
  bytes.resize(kContentAt);
  // Appends to the bytes already there, so the content begins exactly at kContentAt.
  Json::to_cbor(content, bytes);
  const std::uint32_t checksum = checksumOf(bytes.data() + kContentAt, bytes.size() - kContentAt);
  // Shifts of 24, 16, 8 and 0 put the most significant byte first, the order in which
  // decodeContent reads it back.
  for (std::size_t b = 0; b < 4; ++b) bytes[kChecksumAt + b] = static_cast<std::uint8_t>(checksum >> (24 - 8 * b));
  return bytes;
}

std::optional<PartialFile> decodePartialFile(const std::vector<std::uint8_t>& bytes, const std::string& fileName,
                                             std::string& error) {
  // Exceptions from decoding end here. BadContent does not derive from std::exception and needs
  // its own handler, while std::bad_alloc does and must come before the general one.
  try {
    return decodeContent(bytes);
  } catch (const BadContent& bad) {
    error = fileName + " " + bad.what;
  } catch (const std::bad_alloc&) {
    error = "not enough memory to read " + fileName;
  } catch (const std::exception&) {
    error = fileName + " is damaged or truncated";
  }
  return std::nullopt;
}

std::optional<std::string> writePartialFile(const std::string& path, const PartialFile& partial) {
  const std::vector<std::uint8_t> bytes = encodePartialFile(partial);
  StagedFile staged;  // removed unless committed
  if (const std::optional<StageFailure> failed = StagedFile::open(path, staged)) {
    return "cannot create the partial file '" + path + "': " + plainReason(*failed);
  }
  if (!staged.write(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()))) {
    // Asks the staged file for the reason, and falls back to a fixed text when it has none.
    const std::optional<std::string> reason = staged.settle();
    return "cannot write the partial file '" + path + "': " + reason.value_or("write failed");
  }
  // Only a successful commit counts as written; the returns above leave the file uncommitted.
  if (const std::optional<std::string> reason = staged.commit()) {
    return "cannot write the partial file '" + path + "': " + *reason;
  }
  return std::nullopt;
}

std::uint64_t largestPartBytes(std::uint64_t scheduledTests) {
  // Far above what a test and the header take (about 130 and 250 bytes), with
  // room for keys a later version may add.
  constexpr std::uint64_t kPerTest = 1024;
  constexpr std::uint64_t kHeader = 64 * 1024;
  // For 100 scheduled tests this is 65536 + 102400 = 167936 bytes.
  return kHeader + kPerTest * scheduledTests;
}

std::optional<PartialFile> readPartialFile(const std::string& path, std::uint64_t largestSize, std::string& error) {
  std::error_code ec;
  // On some systems a folder opens like a file and fails only when read, so it is told apart
  // first. With `ec` a failed lookup does not throw, and opening the path then gives the reason.
  if (std::filesystem::is_directory(path, ec)) {
    error = "cannot read " + path + ": it is a folder";
    return std::nullopt;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read " + path + ": " + std::strerror(errno);
    return std::nullopt;
  }
  // Only as many bytes as a part of this run can hold, one more to see it is longer.
  largestSize = std::min<std::uint64_t>(largestSize, std::numeric_limits<std::size_t>::max() / 2);
  std::vector<std::uint8_t> bytes;
  constexpr std::size_t kChunk = 64 * 1024;
  // Grows the buffer by chunks instead of reserving the limit, so memory follows the bytes the
  // file really has. With a limit of 100000 the reads ask for 65536 and then 34465 bytes; if both
  // are filled, the size is 100001 and the loop ends.
  while (in && bytes.size() <= largestSize) {
    const std::size_t had = bytes.size();
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, largestSize + 1 - had));
    bytes.resize(had + want);
    in.read(reinterpret_cast<char*>(bytes.data() + had), static_cast<std::streamsize>(want));
    // Cuts off the part of the chunk that the read did not fill. A short read also sets the
    // stream's fail state, which ends the loop.
    bytes.resize(had + static_cast<std::size_t>(in.gcount()));
  }
  // Reaching the end sets the eof and fail bits but not the bad bit, so a file that was read to
  // its end passes here.
  if (in.bad()) {
    error = "cannot read " + path + ": " + std::strerror(errno);
    return std::nullopt;
  }
  // A file of exactly the limit is accepted; the one extra byte asked for above is what shows a
  // longer one.
  if (bytes.size() > largestSize) {
    error =
        path + " is larger than a partial file of this run can be (at most " + std::to_string(largestSize) + " bytes)";
    return std::nullopt;
  }
  return decodePartialFile(bytes, path, error);
}

}  // namespace ostrel
