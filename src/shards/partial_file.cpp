#include "shards/partial_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <nlohmann/json.hpp>

#include "shards/shard_plan.h"
#include "util/staged_file.h"

namespace ostrel {
namespace {

using Json = nlohmann::json;

// CBOR's self-describe tag (55799) opens the file, so tools that know CBOR
// recognise it and a file of another kind is told apart at its first bytes.
constexpr std::uint8_t kSelfDescribeTag[] = {0xd9, 0xd9, 0xf7};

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

std::string join(const std::string& path, const std::string& key) { return path.empty() ? key : path + "." + key; }

const Json& field(const Json& object, const std::string& path, const std::string& key) {
  const auto found = object.find(key);
  if (found == object.end()) throw BadContent{"lacks the field '" + join(path, key) + "'"};
  return *found;
}

[[noreturn]] void wrongType(const std::string& path, const std::string& key, const char* expected) {
  throw BadContent{"has a field '" + join(path, key) + "' that is not " + expected};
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
  if (value.is_number_unsigned() && value.get<std::uint64_t>() > static_cast<std::uint64_t>(high)) {
    throw BadContent{"has a field '" + join(path, key) + "' out of range"};
  }
  const auto number = value.get<std::int64_t>();
  if (number < low || number > high) throw BadContent{"has a field '" + join(path, key) + "' out of range"};
  return number;
}

std::int32_t int32Field(const Json& object, const std::string& path, const std::string& key,
                        std::int32_t low = std::numeric_limits<std::int32_t>::min(),
                        std::int32_t high = std::numeric_limits<std::int32_t>::max()) {
  return static_cast<std::int32_t>(integerField(object, path, key, low, high));
}

double doubleField(const Json& object, const std::string& path, const std::string& key) {
  const Json& value = field(object, path, key);
  if (!value.is_number_float()) wrongType(path, key, "a floating-point number");
  return value.get<double>();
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

PartAnswers readAnswers(const Json& object) {
  const std::string path = "answers";
  PartAnswers answers;
  answers.generationClasses = int32Field(object, path, "generationClasses");
  answers.replications = int32Field(object, path, "replications", 1);
  answers.alpha = doubleField(object, path, "alpha");
  if (!(answers.alpha > 0.0 && answers.alpha <= 1.0)) throw BadContent{"has a field 'answers.alpha' out of range"};
  answers.alphaDivisor = int32Field(object, path, "alphaDivisor", 1, answers.replications);
  answers.listData = boolField(object, path, "listData");
  answers.comment = stringField(object, path, "comment");
  return answers;
}

StreamKind readStreamKind(const Json& object) {
  const std::string name = stringField(object, "", "streams");
  if (name == streamKindName(StreamKind::exact)) return StreamKind::exact;
  if (name == streamKindName(StreamKind::independent)) return StreamKind::independent;
  throw BadContent{"has a field 'streams' that is neither 'exact' nor 'independent'"};
}

PartialHeader readHeader(const Json& root) {
  PartialHeader header;
  header.programVersion = stringField(root, "", "program");
  header.dataFingerprint = stringField(root, "", "data");
  header.answers = readAnswers(objectField(root, "", "answers"));
  header.seed = integerField(root, "", "seed", 0, std::numeric_limits<std::int64_t>::max());
  header.streams = readStreamKind(root);
  header.shards = int32Field(root, "", "shards", 1, kMaxShards);
  header.shard = int32Field(root, "", "shard", 1, header.shards);
  return header;
}

ShardTestResult readTest(const Json& entry, const std::string& path, std::int32_t replications) {
  if (!entry.is_object()) throw BadContent{"has an entry '" + path + "' that is not a map"};
  ShardTestResult test;
  test.index = integerField(entry, path, "index", 0, std::numeric_limits<std::int64_t>::max());
  const int kinds = static_cast<int>(entry.contains("pair")) + static_cast<int>(entry.contains("individual")) +
                    static_cast<int>(entry.contains("failedDraw"));
  if (kinds != 1) throw BadContent{"has an entry '" + path + "' without exactly one of pair, individual, failedDraw"};
  if (entry.contains("pair")) {
    const std::string at = path + ".pair";
    const Json& pair = objectField(entry, path, "pair");
    test.outcome = PairTestResult{doubleField(pair, at, "purePower"), doubleField(pair, at, "mixturePower"),
                                  doubleField(pair, at, "pureCritical"), doubleField(pair, at, "mixtureCritical")};
  } else if (entry.contains("individual")) {
    const std::string at = path + ".individual";
    const Json& row = objectField(entry, path, "individual");
    IndividualTestResult individual;
    individual.observedRatio = doubleField(row, at, "observedRatio");
    individual.tailCount = integerField(row, at, "tailCount", 0, replications);
    individual.power = doubleField(row, at, "power");
    individual.markers = int32Field(row, at, "markers", 0);
    individual.stars = stringField(row, at, "stars");
    if (individual.stars != "" && individual.stars != "*" && individual.stars != "**") {
      throw BadContent{"has a field '" + at + ".stars' other than \"\", \"*\" or \"**\""};
    }
    test.outcome = individual;
  } else {
    const std::string at = path + ".failedDraw";
    const Json& draw = objectField(entry, path, "failedDraw");
    DrawFailure failure;
    failure.pure = boolField(draw, at, "pure");
    failure.randomNum = doubleField(draw, at, "randomNum");
    failure.lastAllele = int32Field(draw, at, "lastAllele");
    failure.lastCount = int32Field(draw, at, "lastCount");
    failure.cum1 = doubleField(draw, at, "cum1");
    failure.cum2 = doubleField(draw, at, "cum2");
    failure.alleles = int32Field(draw, at, "alleles");
    test.outcome = failure;
  }
  return test;
}

PartialFile readContent(const Json& root) {
  if (!root.is_object() || !root.contains("format") || root["format"] != kPartialFormatName) {
    throw BadContent{"is not an ostrel partial file"};
  }
  const std::int64_t version = integerField(root, "", "version", 0, std::numeric_limits<std::int64_t>::max());
  if (version != kPartialFormatVersion) {
    throw BadContent{"is a partial file of format version " + std::to_string(version) + "; this ostrel reads version " +
                     std::to_string(kPartialFormatVersion)};
  }
  PartialFile partial;
  partial.header = readHeader(root);
  const Json& tests = field(root, "", "tests");
  if (!tests.is_array()) wrongType("", "tests", "a list");
  partial.tests.reserve(tests.size());
  for (std::size_t i = 0; i < tests.size(); ++i) {
    const std::string path = "tests[" + std::to_string(i) + "]";
    partial.tests.push_back(readTest(tests[i], path, partial.header.answers.replications));
    if (i > 0 && partial.tests[i].index <= partial.tests[i - 1].index) {
      throw BadContent{"has test indices out of increasing order at '" + path + "'"};
    }
  }
  return partial;
}

}  // namespace

const char* streamKindName(StreamKind kind) { return kind == StreamKind::exact ? "exact" : "independent"; }

std::vector<std::uint8_t> encodePartialFile(const PartialFile& partial) {
  const PartialHeader& header = partial.header;
  Json tests = Json::array();
  for (const ShardTestResult& test : partial.tests) tests.push_back(testJson(test));
  const Json root{{"format", kPartialFormatName},
                  {"version", kPartialFormatVersion},
                  {"program", header.programVersion},
                  {"data", header.dataFingerprint},
                  {"answers", answersJson(header.answers)},
                  {"seed", header.seed},
                  {"streams", streamKindName(header.streams)},
                  {"shard", header.shard},
                  {"shards", header.shards},
                  {"tests", std::move(tests)}};
  std::vector<std::uint8_t> bytes(std::begin(kSelfDescribeTag), std::end(kSelfDescribeTag));
  Json::to_cbor(root, bytes);
  return bytes;
}

std::optional<PartialFile> decodePartialFile(const std::vector<std::uint8_t>& bytes, const std::string& fileName,
                                             std::string& error) {
  const std::size_t tagSize = sizeof kSelfDescribeTag;
  if (bytes.size() < tagSize || std::memcmp(bytes.data(), kSelfDescribeTag, tagSize) != 0) {
    error = fileName + " is not an ostrel partial file";
    return std::nullopt;
  }
  const Json root = Json::from_cbor(bytes.begin() + static_cast<std::ptrdiff_t>(tagSize), bytes.end(),
                                    /*strict=*/true, /*allow_exceptions=*/false, Json::cbor_tag_handler_t::error);
  if (root.is_discarded()) {
    error = fileName + " is damaged or truncated";
    return std::nullopt;
  }
  try {
    return readContent(root);
  } catch (const BadContent& bad) {
    error = fileName + " " + bad.what;
    return std::nullopt;
  }
}

std::optional<std::string> writePartialFile(const std::string& path, const PartialFile& partial) {
  const std::vector<std::uint8_t> bytes = encodePartialFile(partial);
  StagedFile staged;  // removed unless committed
  if (const std::optional<StageFailure> failed = StagedFile::open(path, staged)) {
    return "cannot create the partial file '" + path + "': " + plainReason(*failed);
  }
  if (!staged.write(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()))) {
    const std::optional<std::string> reason = staged.settle();
    return "cannot write the partial file '" + path + "': " + reason.value_or("write failed");
  }
  if (const std::optional<std::string> reason = staged.commit()) {
    return "cannot write the partial file '" + path + "': " + *reason;
  }
  return std::nullopt;
}

std::optional<PartialFile> readPartialFile(const std::string& path, std::string& error) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {
    error = "cannot read " + path + ": it is a folder";
    return std::nullopt;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read " + path + ": " + std::strerror(errno);
    return std::nullopt;
  }
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    error = "cannot read " + path + ": " + std::strerror(errno);
    return std::nullopt;
  }
  return decodePartialFile(bytes, path, error);
}

}  // namespace ostrel
