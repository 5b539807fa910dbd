#include "convert/vcf_conversion.h"

#include <htslib/bgzf.h>
#include <htslib/hfile.h>
#include <htslib/hts.h>
#include <htslib/kseq.h>
#include <htslib/kstring.h>
#include <htslib/tbx.h>
#include <htslib/vcf.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "convert/call_lines.h"
#include "convert/convert_error.h"
#include "convert/converted_output.h"
#include "convert/linkage_worker.h"
#include "convert/ostrel_writer.h"
#include "convert/output_naming.h"
#include "convert/sample_choice.h"
#include "util/text_fields.h"

namespace ostrel::convert {

namespace {

constexpr std::string_view kDefaultPopulation = "pop1";
constexpr std::size_t kColumnsBeforeSamples = 9;  // CHROM ... INFO, then FORMAT
constexpr std::size_t kFormatColumn = 8;
constexpr std::size_t kLabelBytes = 1024;  // enough of a line for its CHROM and POS
constexpr std::string_view kTruncated = "the file is truncated or damaged (compressed data end early)";

struct HtsFileCloser {
  void operator()(htsFile* file) const { hts_close(file); }
};
struct HeaderDestroyer {
  void operator()(bcf_hdr_t* header) const { bcf_hdr_destroy(header); }
};
struct RecordDestroyer {
  void operator()(bcf1_t* record) const { bcf_destroy(record); }
};

// A line buffer of htslib's, freed on every way out.
struct OwnedLine {
  kstring_t text = KS_INITIALIZE;
  OwnedLine() = default;
  OwnedLine(const OwnedLine&) = delete;
  OwnedLine& operator=(const OwnedLine&) = delete;
  ~OwnedLine() { ks_free(&text); }
};

// GT values as htslib holds them: (allele index + 1) * 2, plus 1 when phased; 0 or 1 for a
// missing allele; a call of fewer alleles than the record's widest is padded with vector ends.
bool isVectorEnd(std::int32_t value) { return value == bcf_int32_vector_end; }
// BCF also writes a missing allele as its integer type's missing value, which htslib hands over
// as bcf_int32_missing.
bool isMissingAllele(std::int32_t value) { return (value >> 1) == 0 || value == bcf_int32_missing; }
int alleleIndex(std::int32_t value) { return (value >> 1) - 1; }
bool isPhased(std::int32_t value) { return (value & 1) != 0; }

// htslib flags a record with an undefined contig or tag, then defines it and goes on; the other
// flags mean the record could not be read as written.
constexpr int kHarmlessRecordErrors = BCF_ERR_CTG_UNDEF | BCF_ERR_TAG_UNDEF;

std::string describeRecordError(int errcode) {
  if ((errcode & BCF_ERR_NCOLS) != 0) return "its number of columns does not match the header's samples";
  if ((errcode & BCF_ERR_LIMITS) != 0) return "a value is beyond what htslib can hold";
  if ((errcode & BCF_ERR_CHAR) != 0) return "it holds an invalid character";
  if ((errcode & BCF_ERR_CTG_INVALID) != 0) return "its CHROM is not a valid name";
  if ((errcode & BCF_ERR_TAG_INVALID) != 0) return "an INFO or FORMAT field does not fit its header definition";
  return "htslib cannot parse it";
}

// A call as VCF writes it, for messages: "0/1", "1|2", "0/1/1", ".".
std::string callText(const std::int32_t* call, int alleles) {
  std::string text;
  for (int k = 0; k < alleles; ++k) {
    if (k > 0) text += isPhased(call[k]) ? '|' : '/';
    text += isMissingAllele(call[k]) ? std::string(".") : std::to_string(alleleIndex(call[k]));
  }
  return text;
}

// True for a GT as VCF allows it: allele indices or '.', separated by '/' or '|'.
bool isWellFormedGt(std::string_view gt) {
  bool expectAllele = true;
  for (std::size_t k = 0; k < gt.size(); ++k) {
    const char c = gt[k];
    if (expectAllele) {
      if (c == '.') {
        expectAllele = false;
      } else if (c >= '0' && c <= '9') {
        while (k + 1 < gt.size() && gt[k + 1] >= '0' && gt[k + 1] <= '9') ++k;
        expectAllele = false;
      } else {
        return false;
      }
    } else if (c == '/' || c == '|') {
      expectAllele = true;
    } else {
      return false;
    }
  }
  return !expectAllele;
}

std::vector<std::string_view> splitAt(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t pos = text.find(separator); pos != std::string_view::npos; pos = text.find(separator, start)) {
    parts.push_back(text.substr(start, pos - start));
    start = pos + 1;
  }
  parts.push_back(text.substr(start));
  return parts;
}

std::string sampleName(const bcf_hdr_t* header, int column) { return bcf_hdr_int2id(header, BCF_DT_SAMPLE, column); }

std::string recordLabelOf(const bcf_hdr_t* header, const bcf1_t* record) {
  return withControlsEscaped(bcf_seqname(header, record)) + ":" + std::to_string(record->pos + 1);
}

// Where a message about a record points: the file, the line in VCF text (0 in BCF), the record.
struct RecordPlace {
  const std::string& file;
  std::size_t line = 0;
  std::string label;  // "CHROM:POS"
};

[[noreturn]] void failRecord(const RecordPlace& place, const std::string& what) {
  throw dataError(place.file, place.line, "record " + place.label + ": " + what);
}

[[noreturn]] void failFile(const std::string& file, const std::string& what) { throw dataError(file, 0, what); }

[[noreturn]] void failTruncated(const std::string& file) { failFile(file, std::string(kTruncated)); }

// ---- Opening: the file, its compression and its header ----

struct VariantFile {
  std::unique_ptr<htsFile, HtsFileCloser> file;
  std::unique_ptr<bcf_hdr_t, HeaderDestroyer> header;
  bool isText = false;      // VCF text, where records have line numbers
  bool compressed = false;  // bgzip or gzip: a failed read means data that end early or are damaged
};

// A bgzip stream ends with an empty block, so a file cut anywhere lacks it. Checked before
// anything is read where the stream can seek (a file); a pipe is judged by its reads alone.
void checkEndOfFileBlock(const std::string& name, htsFile* file) {
  if (hts_get_format(file)->compression != bgzf) return;
  BGZF* stream = hts_get_bgzfp(file);
  if (stream != nullptr && bgzf_check_EOF(stream) == 0) failTruncated(name);
}

// True when one more read of a compressed stream fails: its data end early or are damaged (plain
// gzip keeps saying so; a BGZF stream read through a pipe does not, and is judged by its header).
bool nextReadFails(htsFile* file) {
  OwnedLine probe;
  return hts_getline(file, KS_SEP_LINE, &probe.text) < -1;
}

// Why htslib could not read the header of the text VCF at `path`, where its '#CHROM' line shows
// it: a FORMAT column without samples, or a sample named twice. Empty when it does not.
std::string columnsLineFault(const std::string& path) {
  const std::unique_ptr<htsFile, int (*)(htsFile*)> file(hts_open(path.c_str(), "r"), hts_close);
  if (!file) return "";
  OwnedLine line;
  while (hts_getline(file.get(), KS_SEP_LINE, &line.text) >= 0) {
    const std::string_view text(line.text.s, line.text.l);
    if (text.starts_with("##")) continue;
    if (!text.starts_with("#CHROM")) return "";
    std::vector<std::string_view> columns;
    for (std::size_t from = 0;;) {
      const std::size_t tab = text.find('\t', from);
      columns.push_back(text.substr(from, tab == std::string_view::npos ? std::string_view::npos : tab - from));
      if (tab == std::string_view::npos) break;
      from = tab + 1;
    }
    if (columns.size() == kFormatColumn + 1) {
      return "its '#CHROM' line has a FORMAT column but no sample after it; expected one column of genotypes per "
             "sample after FORMAT (a sites-only VCF ends at INFO)";
    }
    std::unordered_map<std::string_view, std::size_t> seen;
    for (std::size_t column = kFormatColumn + 1; column < columns.size(); ++column) {
      const auto [earlier, added] = seen.emplace(columns[column], column);
      if (!added) {
        return "sample " + inQuotes(columns[column]) + " is named twice in its '#CHROM' line (columns " +
               std::to_string(earlier->second + 1) + " and " + std::to_string(column + 1) +
               "); expected every sample once";
      }
    }
    return "";
  }
  return "";
}

VariantFile openVariantFile(InputFile& input) {
  VariantFile opened;
  opened.file.reset(hts_hopen(input.stream.get(), input.name.c_str(), "r"));
  if (!opened.file) failFile(input.name, "cannot be opened as " + formatName(input.format));
  input.stream.release();  // the htsFile owns it now
  const htsFormat* format = hts_get_format(opened.file.get());
  opened.isText = format->format == vcf;
  opened.compressed = format->compression != no_compression;
  checkEndOfFileBlock(input.name, opened.file.get());
  opened.header.reset(bcf_hdr_read(opened.file.get()));
  if (!opened.header) {
    if (opened.compressed && nextReadFails(opened.file.get())) failTruncated(input.name);
    if (opened.isText && !input.path.empty()) {
      if (const std::string fault = columnsLineFault(input.path); !fault.empty()) failFile(input.name, fault);
    }
    failFile(input.name, "its header cannot be read; expected '##' lines and then the '#CHROM' line of the columns");
  }
  if (bcf_hdr_nsamples(opened.header.get()) == 0) {
    failFile(input.name,
             "no samples: the '#CHROM' line ends before any sample column; expected FORMAT and one column of "
             "genotypes per sample (a sites-only VCF has no genotypes to convert)");
  }
  return opened;
}

// ---- The samples converted and their populations ----

// One sample that goes into the output.
struct OutputSample {
  int column = 0;    // its index among the VCF's samples
  std::string name;  // as ostrel will know it
  std::size_t population = 0;
};

struct SampleSelection {
  std::vector<OutputSample> samples;
  std::vector<std::string> populations;
};

SampleSelection chooseSamples(const bcf_hdr_t* header, const VcfSettings& settings, const std::string& inputName,
                              VcfCounts& counts) {
  SampleSelection selection;
  const int count = bcf_hdr_nsamples(header);
  counts.samples = static_cast<std::size_t>(count);
  const PopulationMap* map = settings.populationMap;
  PopulationNumbers populations;
  std::unordered_set<std::string> inVcf;
  for (int column = 0; column < count; ++column) {
    const std::string sample = sampleName(header, column);
    inVcf.insert(sample);
    const std::optional<std::string> population = populationOfSample(sample, map, kDefaultPopulation, counts);
    if (!population) continue;
    const auto at = static_cast<std::size_t>(column);
    selection.samples.push_back(
        OutputSample{column, keptSampleName(sample, at, counts), populations.numberOf(*population)});
  }
  selection.populations = std::move(populations.names);
  if (map != nullptr) {
    countMapNamesNotInFile(
        *map, [&](const std::string& name) { return inVcf.count(name) != 0; }, counts);
    if (selection.samples.empty()) {
      throw dataError(map->name, 0,
                      "none of the " + std::to_string(count) + " samples of " + inQuotes(inputName) +
                          " is named in the population map; expected the samples' names as the VCF's header "
                          "gives them (its first is " +
                          inQuotes(sampleName(header, 0)) + ")");
    }
  }
  makeNamesUnique(selection.samples, counts);
  counts.samplesConverted = selection.samples.size();
  counts.populationsInMap = selection.populations.size();
  return selection;
}

std::string headerText(const std::string& inputName, const VcfSettings& settings) {
  std::string text = provenanceLine(inputName, "VCF");
  if (settings.populationMap != nullptr) {
    text += commentLine("population map: " + settings.populationMap->name);
  } else {
    text += commentLine("no population map: every sample in population " + std::string(kDefaultPopulation));
  }
  if (settings.passOnly) text += commentLine("records: only those whose FILTER is PASS or '.'");
  text +=
      commentLine("markers: the ID, or CHROM_POS where it is '.'; alleles: the GT index (0 = REF, 1 = first ALT, ...)");
  text += commentLine("fields: individual population marker allele1 allele2; missing genotypes have no line");
  return text;
}

// ---- One record's calls into lines of the output ----

// Whether the header defines `id` as a FILTER, INFO or FORMAT name. A header whose IDX numbers
// leave gaps (BCF writes them, any file may) has ids with no definition at all.
bool definesId(const bcf_hdr_t* header, int type, int id) {
  return header->id[BCF_DT_ID][id].val != nullptr && bcf_hdr_idinfo_exists(header, type, id);
}

// The FILTER names the header defines (it grows as records name undefined ones).
std::vector<std::string> filterNames(const bcf_hdr_t* header) {
  std::vector<std::string> names;
  for (int id = 0; id < header->n[BCF_DT_ID]; ++id) {
    if (definesId(header, BCF_HL_FLT, id)) names.emplace_back(bcf_hdr_int2id(header, BCF_DT_ID, id));
  }
  return names;
}

// PASS or '.', and no other filter beside PASS.
bool passesFilter(const bcf_hdr_t* header, bcf1_t* record) {
  std::string pass = "PASS";
  if (bcf_has_filter(header, record, pass.data()) != 1) return false;
  for (std::string& name : filterNames(header)) {
    if (name != "PASS" && bcf_has_filter(header, record, name.data()) == 1) return false;
  }
  return true;
}

// The FORMAT keys of a record in the record's order, for a message.
std::string formatKeys(const bcf_hdr_t* header, bcf1_t* record) {
  std::vector<std::pair<const bcf_fmt_t*, std::string>> present;
  for (int id = 0; id < header->n[BCF_DT_ID]; ++id) {
    if (!definesId(header, BCF_HL_FMT, id)) continue;
    if (const bcf_fmt_t* field = bcf_get_fmt_id(record, id))
      present.emplace_back(field, bcf_hdr_int2id(header, BCF_DT_ID, id));
  }
  std::sort(present.begin(), present.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string keys;
  for (const auto& entry : present) keys += (keys.empty() ? "" : ":") + entry.second;
  return keys;
}

// htslib ends the process when a record's GT values are of a type it does not convert to integers,
// which a damaged record can hold (a FORMAT of empty keys before GT, a BCF byte changed): such a
// record is refused before htslib is asked for them.
bool gtIsReadable(const bcf_hdr_t* header, bcf1_t* record) {
  const bcf_fmt_t* gt = bcf_get_fmt(header, record, "GT");
  if (gt == nullptr) return true;  // no GT: bcf_get_genotypes says so
  return gt->type == BCF_BT_INT8 || gt->type == BCF_BT_INT16 || gt->type == BCF_BT_INT32 || gt->type == BCF_BT_FLOAT;
}

// Turns records into calls for `sink`: names markers, counts calls.
class RecordConverter {
 public:
  RecordConverter(const bcf_hdr_t* header, const VcfSettings& settings, SampleSelection selection, CallSink& sink,
                  VcfCounts& counts)
      : header_(header),
        settings_(settings),
        selection_(std::move(selection)),
        populationTyped_(selection_.populations.size(), false),
        linkage_(populationsOf(selection_), selection_.populations.size(), settings.linkage),
        linkageWorker_(linkage_, settings.threads > 1),
        sink_(sink),
        counts_(counts) {
    std::vector<std::string> names;
    std::vector<std::size_t> populationOf;
    for (const OutputSample& sample : selection_.samples) {
      names.push_back(sample.name);
      populationOf.push_back(sample.population);
    }
    sink_.samples(names, selection_.populations, populationOf);
    for (const OutputSample& sample : selection_.samples) columnOf_.push_back(sample.column);
    typed_.assign(selection_.samples.size(), 0);
  }
  ~RecordConverter() { std::free(genotypes_); }
  RecordConverter(const RecordConverter&) = delete;
  RecordConverter& operator=(const RecordConverter&) = delete;

  void convert(bcf1_t* record, const RecordPlace& place) {
    ++counts_.records;
    bcf_unpack(record, BCF_UN_STR);
    if (settings_.passOnly && !passesFilter(header_, record)) {
      ++counts_.recordsFiltered;
      return;
    }
    if (!gtIsReadable(header_, record)) {
      failRecord(place,
                 "its GT values cannot be read (their encoding is damaged); expected the genotype of each "
                 "sample, such as 0/1");
    }
    CallTally tally;
    int ploidy = 2;
    std::string marker;
    calls_.resize(selection_.samples.size());
    if (takeByteCalls(record, tally)) {
      marker = markerName(record, place);
    } else {
      const int values = bcf_get_genotypes(header_, record, &genotypes_, &genotypesCapacity_);
      if (values < 0) failNoGenotypes(record, place, values);
      ploidy = values / bcf_hdr_nsamples(header_);
      marker = markerName(record, place);
      takeCalls(record, place, ploidy, tally);
    }
    ++counts_.markers;
    counts_.genotypesWritten += tally.written;
    sink_.markerCalls(marker, calls_);
    recordTally(place, tally);
    if (record->n_allele == 2 && ploidy >= 2) measureLinkage(record->pos, bcf_seqname(header_, record));
  }

  // Counts the individuals and populations written.
  void finish() {
    for (std::size_t k = 0; k < selection_.samples.size(); ++k) {
      const OutputSample& sample = selection_.samples[k];
      if (typed_[k] != 0) {
        populationTyped_[sample.population] = true;
        ++counts_.individualsWritten;
      } else if (counts_.individualsUntyped++ == 0) {
        counts_.firstUntypedIndividual = sample.name;
      }
    }
    counts_.populationsWritten =
        static_cast<std::size_t>(std::count(populationTyped_.begin(), populationTyped_.end(), true));
    counts_.linkage = linkageWorker_.summary();
  }

 private:
  struct CallTally {
    std::size_t haploid = 0;
    std::size_t diploid = 0;
    std::size_t written = 0;
  };

  std::string markerName(const bcf1_t* record, const RecordPlace& place) {
    std::string base = std::string_view(record->d.id) != "."
                           ? std::string(record->d.id)
                           : std::string(bcf_seqname(header_, record)) + "_" + std::to_string(record->pos + 1);
    // A BCF record's ID is any bytes: a line break in it would end ostrel's line.
    const auto forbidden = [](char c) { return isBlank(c) || c == '*' || c == '\n'; };
    const auto bad = std::find_if(base.begin(), base.end(), forbidden);
    if (bad != base.end()) {
      if (!settings_.renameMarkers) {
        const std::string what =
            *bad == '*' ? "a '*'" : (*bad == '\t' ? "a tab" : (*bad == '\n' ? "a line break" : "a blank"));
        failRecord(place, "marker name " + inQuotes(base) + " contains " + what +
                              "; expected marker names without blanks, tabs or '*' (map these characters to '_' "
                              "with --rename-markers)");
      }
      std::replace_if(base.begin(), base.end(), forbidden, '_');
      ++counts_.markersMapped;
    }
    auto [name, renamed] = markerNamer_.give(base);
    if (renamed) ++counts_.markersRenamed;
    return std::move(name);
  }

  [[noreturn]] void failNoGenotypes(bcf1_t* record, const RecordPlace& place, int status) const {
    if (status == -2) {
      failRecord(place, "its GT field is not of type String in the header; expected GT as VCF defines it");
    }
    const std::string keys = formatKeys(header_, record);
    failRecord(place, (keys.empty() ? std::string("no FORMAT column and so no GT field")
                                    : "no GT field in its FORMAT " + inQuotes(keys)) +
                          "; expected GT, the genotype of each sample");
  }

  // A record whose GT values are bytes, two a sample, as BCF and htslib's parse of VCF text hold
  // SNPs: the calls are read from them at once, without htslib's copy into 32-bit values. False
  // (nothing counted) where a call is neither two alleles of the record nor missing: the record
  // is then read the general way.
  bool takeByteCalls(bcf1_t* record, CallTally& tally) {
    const bcf_fmt_t* gt = bcf_get_fmt(header_, record, "GT");
    if (gt == nullptr || gt->type != BCF_BT_INT8 || gt->n != 2 || gt->size != 2 ||
        record->n_sample != static_cast<std::uint32_t>(bcf_hdr_nsamples(header_)) ||
        static_cast<std::size_t>(gt->p_len) < 2 * static_cast<std::size_t>(record->n_sample) ||
        bcf_hdr_id2type(header_, BCF_HL_FMT, gt->id) != BCF_HT_STR) {
      return false;
    }
    const auto* values = reinterpret_cast<const std::int8_t*>(gt->p);
    const auto missingAllele = [](std::int8_t value) { return value == 0 || value == 1 || value == bcf_int8_missing; };
    const int alleles = record->n_allele;
    std::size_t written = 0;
    std::size_t missing = 0;
    for (std::size_t k = 0; k < columnOf_.size(); ++k) {
      const std::int8_t* call = values + 2 * columnOf_[k];
      if (call[0] > 1 && call[1] > 1) {
        const int first = (call[0] >> 1) - 1;
        const int second = (call[1] >> 1) - 1;
        if (first >= alleles || second >= alleles) return false;
        calls_[k] = AllelePair{first, second};
        ++written;
      } else if (missingAllele(call[0]) && missingAllele(call[1])) {
        calls_[k] = AllelePair{};
        ++missing;
      } else {
        return false;
      }
    }
    for (std::size_t k = 0; k < calls_.size(); ++k)
      if (calls_[k].first != kNoCall) typed_[k] = 1;
    tally.written += written;
    tally.diploid += written + missing;
    counts_.genotypesMissing += missing;
    return true;
  }

  // The record's calls from htslib's 32-bit GT values.
  void takeCalls(const bcf1_t* record, const RecordPlace& place, int ploidy, CallTally& tally) {
    std::size_t plain = 0;  // calls of the short way
    for (std::size_t k = 0; k < calls_.size(); ++k) {
      const OutputSample& sample = selection_.samples[k];
      const std::int32_t* call = genotypes_ + static_cast<std::ptrdiff_t>(sample.column) * ploidy;
      // The common call, two alleles of the record, takes the short way; any other the long one.
      if (ploidy == 2 && call[0] > 1 && call[1] > 1 && alleleIndex(call[0]) < record->n_allele &&
          alleleIndex(call[1]) < record->n_allele) {
        calls_[k] = AllelePair{alleleIndex(call[0]), alleleIndex(call[1])};
        ++plain;
      } else {
        calls_[k] = convertCall(record, place, ploidy, sample, tally);
      }
      if (calls_[k].first != kNoCall) typed_[k] = 1;
    }
    tally.written += plain;
    tally.diploid += plain;
  }

  // A call other than two alleles of the record: none (missing, half-missing, haploid) or a fault.
  AllelePair convertCall(const bcf1_t* record, const RecordPlace& place, int ploidy, const OutputSample& sample,
                         CallTally& tally) {
    const std::int32_t* call = genotypes_ + static_cast<std::ptrdiff_t>(sample.column) * ploidy;
    int alleles = 0;
    while (alleles < ploidy && !isVectorEnd(call[alleles])) ++alleles;
    if (alleles > 2) {
      failRecord(place, "sample " + inQuotes(sampleName(header_, sample.column)) + " has a call of " +
                            std::to_string(alleles) + " alleles (" + inQuotes(callText(call, alleles)) +
                            "); expected diploid calls such as 0/1, or ./. where there is none");
    }
    if (alleles == 0 || (alleles == 1 && isMissingAllele(call[0]))) {
      ++counts_.genotypesMissing;
      return AllelePair{};
    }
    if (alleles == 1) {
      ++tally.haploid;
      return AllelePair{};
    }
    const bool firstMissing = isMissingAllele(call[0]);
    const bool secondMissing = isMissingAllele(call[1]);
    ++tally.diploid;
    if (firstMissing && secondMissing) {
      ++counts_.genotypesMissing;
      return AllelePair{};
    }
    if (firstMissing || secondMissing) {
      ++counts_.genotypesHalfMissing;
      return AllelePair{};
    }
    for (int k = 0; k < 2; ++k) {
      // Only a damaged BCF value gives a negative index; text cannot.
      if (alleleIndex(call[k]) < 0) {
        failRecord(place, "sample " + inQuotes(sampleName(header_, sample.column)) + " has the GT value " +
                              std::to_string(call[k]) + ", which is no allele; the file is damaged");
      }
      if (alleleIndex(call[k]) >= record->n_allele) {
        failRecord(place, "sample " + inQuotes(sampleName(header_, sample.column)) + " has allele " +
                              std::to_string(alleleIndex(call[k])) + " in its GT " + inQuotes(callText(call, alleles)) +
                              ", but the record has " + std::to_string(record->n_allele) +
                              " alleles; expected indices from 0 (REF) to " + std::to_string(record->n_allele - 1) +
                              " (the ALTs)");
      }
    }
    ++tally.written;
    return AllelePair{alleleIndex(call[0]), alleleIndex(call[1])};
  }

  static std::vector<std::size_t> populationsOf(const SampleSelection& selection) {
    std::vector<std::size_t> populations;
    for (const OutputSample& sample : selection.samples) populations.push_back(sample.population);
    return populations;
  }

  // The samples' ALT copies at a biallelic record, for the linkage scan, from its calls kept.
  void measureLinkage(std::int64_t position, const char* chromosome) {
    dosages_.resize(calls_.size());
    for (std::size_t k = 0; k < calls_.size(); ++k) {
      const AllelePair call = calls_[k];
      dosages_[k] = call.first == kNoCall
                        ? kNoDosage
                        : static_cast<std::int8_t>((call.first != 0 ? 1 : 0) + (call.second != 0 ? 1 : 0));
    }
    linkageWorker_.add(chromosome, position, dosages_);
  }

  void recordTally(const RecordPlace& place, const CallTally& tally) {
    if (tally.written > 0) {
      ++counts_.markersWritten;
    } else if (counts_.firstUntypedMarker.empty()) {
      counts_.firstUntypedMarker = place.label;
    }
    if (tally.haploid > 0) {
      HaploidCalls& kind = tally.diploid > 0 ? counts_.mixedRecords : counts_.haploidRecords;
      kind.calls += tally.haploid;
      if (kind.records++ == 0) kind.firstRecord = place.label;
    }
  }

  const bcf_hdr_t* header_;
  const VcfSettings& settings_;
  SampleSelection selection_;
  std::vector<bool> populationTyped_;
  LinkageScan linkage_;
  LinkageWorker linkageWorker_;  // scans beside the reading where there are threads to spare
  CallSink& sink_;
  VcfCounts& counts_;
  UniqueNamer markerNamer_;
  std::vector<int> columnOf_;          // by kept sample: its index among the file's samples
  std::vector<std::uint8_t> typed_;    // by kept sample: 1 once it has a call
  std::vector<AllelePair> calls_;      // the current record's, by kept sample
  std::vector<std::int8_t> dosages_;   // the linkage scan's, reused record after record
  std::int32_t* genotypes_ = nullptr;  // htslib's buffer, grown by bcf_get_genotypes
  int genotypesCapacity_ = 0;
};

// ---- Reading the records ----

// Why htslib could not parse the VCF line `line`, as precisely as the text shows: htslib flags
// the kind of fault but not the sample, so a GT that is no call is looked for in the text.
std::string diagnoseLine(std::string_view line, const bcf_hdr_t* header, int errcode) {
  const std::vector<std::string_view> columns = splitAt(line, '\t');
  if (columns.size() <= kFormatColumn) return describeRecordError(errcode);
  const std::vector<std::string_view> keys = splitAt(columns[kFormatColumn], ':');
  const auto gt = std::find(keys.begin(), keys.end(), "GT");
  if (gt != keys.end()) {
    const auto position = static_cast<std::size_t>(gt - keys.begin());
    for (std::size_t k = kColumnsBeforeSamples; k < columns.size(); ++k) {
      const std::vector<std::string_view> fields = splitAt(columns[k], ':');
      if (position >= fields.size() || isWellFormedGt(fields[position])) continue;
      return "sample " + inQuotes(sampleName(header, static_cast<int>(k - kColumnsBeforeSamples))) + " has the GT " +
             inQuotes(fields[position]) + "; expected allele indices or '.' separated by '/' or '|', such as 0/1";
    }
  }
  return describeRecordError(errcode);
}

// Checks what htslib would read silently in another way (a POS that is no number becomes 0) or
// only flag (a column count off): the label and the count need the line itself.
void checkLineShape(std::string_view line, std::size_t expectedColumns, RecordPlace& place) {
  const std::vector<std::string_view> start = splitAt(line.substr(0, kLabelBytes), '\t');
  const std::string_view position = start.size() > 1 ? start[1] : "";
  place.label = withControlsEscaped(start[0]) + ":" + withControlsEscaped(position);
  if (!isAllDigits(position))
    failRecord(place, "POS " + inQuotes(position) + " is not a whole number; expected the position");
  const auto columns = static_cast<std::size_t>(std::count(line.begin(), line.end(), '\t')) + 1;
  if (columns != expectedColumns) {
    failRecord(place, std::to_string(columns) + " columns; expected " + std::to_string(expectedColumns) +
                          ": the 8 fixed columns, FORMAT, and one per sample of the header");
  }
  // htslib reads a FORMAT of empty keys into values it cannot give back.
  std::size_t format = 0;
  for (std::size_t k = 0; k < kFormatColumn; ++k) format = line.find('\t', format) + 1;
  const std::string_view keys = line.substr(format, line.find('\t', format) - format);
  if (keys != "." && !keys.empty()) {
    for (const std::string_view key : splitAt(keys, ':')) {
      if (key.empty()) {
        failRecord(place, "its FORMAT " + inQuotes(keys) + " has an empty key; expected keys such as GT or GT:DP");
      }
    }
  }
}

// Lines of VCF text after the header. A compressed stream is read through bgzf_read, which
// reports a cut or damaged block as an error: hts_getline would hand over the part of a line
// before the damage as a whole line and then report a plain end.
class TextLines {
 public:
  TextLines(htsFile* file, bool compressed)
      : file_(file),
        stream_(compressed ? hts_get_bgzfp(file) : nullptr),
        lineNumber_(static_cast<std::size_t>(file->lineno)) {}

  // The next line, without its line end, into `text`: 1; 0 at the end; -1 when reading failed.
  int next(kstring_t& text) {
    if (stream_ == nullptr) {
      const int got = hts_getline(file_, KS_SEP_LINE, &text);
      if (got < -1) return -1;
      if (got == -1) return 0;
      lineNumber_ = static_cast<std::size_t>(file_->lineno);
      return 1;
    }
    text.l = 0;
    for (;;) {
      if (position_ == buffer_.size()) {
        if (atEnd_) {
          if (text.l == 0) return 0;
          break;  // a last line without a line end
        }
        buffer_.resize(kReadBytes);
        const ssize_t got = bgzf_read(stream_, buffer_.data(), kReadBytes);
        if (got < 0) return -1;
        buffer_.resize(static_cast<std::size_t>(got));
        position_ = 0;
        atEnd_ = got == 0;
        continue;
      }
      const std::size_t newline = buffer_.find('\n', position_);
      const std::size_t stop = newline == std::string::npos ? buffer_.size() : newline;
      kputsn(buffer_.data() + position_, stop - position_, &text);
      position_ = stop;
      if (newline != std::string::npos) {
        ++position_;
        break;
      }
    }
    ++lineNumber_;
    return 1;
  }

  std::size_t lineNumber() const { return lineNumber_; }

 private:
  static constexpr std::size_t kReadBytes = 1 << 16;  // a BGZF block's worth

  htsFile* file_;
  BGZF* stream_;
  std::size_t lineNumber_;
  std::string buffer_;
  std::size_t position_ = 0;
  bool atEnd_ = false;
};

void readTextRecords(const std::string& name, VariantFile& variants, RecordConverter& converter) {
  bcf_hdr_t* header = variants.header.get();
  const std::size_t expectedColumns = kColumnsBeforeSamples + static_cast<std::size_t>(bcf_hdr_nsamples(header));
  std::unique_ptr<bcf1_t, RecordDestroyer> record{bcf_init()};
  TextLines lines(variants.file.get(), variants.compressed);
  RecordPlace place{name, 0, ""};
  OwnedLine current;
  kstring_t& text = current.text;
  for (;;) {
    const int got = lines.next(text);
    if (got == 0) return;
    if (got < 0) {
      if (variants.compressed) failTruncated(name);
      failFile(name, "reading failed after record " + place.label);
    }
    while (text.l > 0 && text.s[text.l - 1] == '\r') text.s[--text.l] = '\0';
    if (text.l == 0) continue;  // an empty line, as a last line often is
    place.line = lines.lineNumber();
    const std::string line(text.s, text.l);  // vcf_parse changes the text it parses
    checkLineShape(line, expectedColumns, place);
    if (vcf_parse(&text, header, record.get()) != 0 || (record->errcode & ~kHarmlessRecordErrors) != 0) {
      failRecord(place, "cannot be read: " + diagnoseLine(line, header, record->errcode));
    }
    converter.convert(record.get(), place);
  }
}

void readBinaryRecords(const std::string& name, VariantFile& variants, RecordConverter& converter) {
  std::unique_ptr<bcf1_t, RecordDestroyer> record{bcf_init()};
  RecordPlace place{name, 0, ""};
  for (;;) {
    const int got = bcf_read(variants.file.get(), variants.header.get(), record.get());
    if (got == -1) return;
    if (got < -1) {
      if (variants.compressed) failTruncated(name);
      failFile(name, place.label.empty() ? "its first record cannot be read; the file is damaged"
                                         : "the record after " + place.label + " cannot be read; the file is damaged");
    }
    place.label = recordLabelOf(variants.header.get(), record.get());
    if ((record->errcode & ~kHarmlessRecordErrors) != 0) {
      failRecord(place, "cannot be read: " + describeRecordError(record->errcode));
    }
    // htslib reads every record's values as if it held one per sample of the header: with fewer
    // it would read past the record's bytes into whatever its buffer held before.
    const auto samples = static_cast<std::uint32_t>(bcf_hdr_nsamples(variants.header.get()));
    const std::uint32_t held = record->n_sample;
    if (held != samples) {
      failRecord(place, "holds the calls of " + std::to_string(held) + " samples; expected " + std::to_string(samples) +
                            ", one per sample of the header; the file is damaged");
    }
    converter.convert(record.get(), place);
  }
}

}  // namespace

VcfCounts readVcf(InputFile& input, const VcfSettings& settings, CallSink& sink) {
  const std::string name = input.name;
  VariantFile variants = openVariantFile(input);
  if (settings.threads > 1) hts_set_threads(variants.file.get(), settings.threads);
  VcfCounts counts;
  RecordConverter converter(variants.header.get(), settings,
                            chooseSamples(variants.header.get(), settings, name, counts), sink, counts);
  if (variants.isText) {
    readTextRecords(name, variants, converter);
  } else {
    readBinaryRecords(name, variants, converter);
  }
  if (counts.records == 0) failFile(name, "no records after the header; expected at least one line of genotype calls");
  converter.finish();
  return counts;
}

VcfCounts convertVcf(InputFile& input, const VcfSettings& settings, StagedFile& output) {
  writeConverted(output, headerText(input.name, settings));
  LineWriter lines(output);
  const VcfCounts counts = readVcf(input, settings, lines);
  lines.flush();
  return counts;
}

}  // namespace ostrel::convert
