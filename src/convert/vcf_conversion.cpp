#include "convert/vcf_conversion.h"

#include <htslib/bgzf.h>
#include <htslib/hfile.h>
#include <htslib/hts.h>
#include <htslib/kseq.h>
#include <htslib/kstring.h>
#include <htslib/vcf.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "convert/convert_error.h"
#include "convert/ostrel_writer.h"
#include "convert/output_naming.h"
#include "util/text_fields.h"

namespace ostrel::convert {

namespace {

constexpr std::size_t kFlushBytes = 1 << 20;
constexpr std::size_t kMapNamesInWarning = 5;
constexpr std::string_view kDefaultPopulation = "pop1";
constexpr std::size_t kColumnsBeforeSamples = 9;  // CHROM ... INFO, then FORMAT
constexpr std::size_t kFormatColumn = 8;
constexpr std::size_t kLabelBytes = 1024;  // enough of a line for its CHROM and POS

struct HtsFileCloser {
  void operator()(htsFile* file) const { hts_close(file); }
};
struct HeaderDestroyer {
  void operator()(bcf_hdr_t* header) const { bcf_hdr_destroy(header); }
};
struct RecordDestroyer {
  void operator()(bcf1_t* record) const { bcf_destroy(record); }
};

// GT values as htslib holds them: (allele index + 1) * 2, plus 1 when phased; 0 or 1 for a
// missing allele; a call of fewer alleles than the record's widest is padded with vector ends.
bool isVectorEnd(std::int32_t value) { return value == bcf_int32_vector_end; }
bool isMissingAllele(std::int32_t value) { return (value >> 1) == 0; }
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

// A line buffer of htslib's, freed on every way out.
struct OwnedLine {
  kstring_t text = KS_INITIALIZE;
  OwnedLine() = default;
  OwnedLine(const OwnedLine&) = delete;
  OwnedLine& operator=(const OwnedLine&) = delete;
  ~OwnedLine() { ks_free(&text); }
};

// One sample that goes into the output.
struct OutputSample {
  int column = 0;          // its index among the VCF's samples
  std::string name;        // as ostrel will know it
  std::string linePrefix;  // "name population "
  std::size_t population = 0;
  bool typed = false;
};

// The state of one conversion: the open file, the samples, the names handed out, the counts.
struct VcfPass {
  InputFile& input;
  const VcfSettings& settings;
  StagedOutput& output;
  VcfCounts counts;

  std::unique_ptr<htsFile, HtsFileCloser> file;
  std::unique_ptr<bcf_hdr_t, HeaderDestroyer> header;
  std::unique_ptr<bcf1_t, RecordDestroyer> record{bcf_init()};
  bool isText = false;      // VCF text, where records have line numbers
  std::size_t line = 0;     // the current record's line in VCF text
  std::string recordLabel;  // "CHROM:POS" of the current record
  int passFilter = -1;

  std::vector<OutputSample> samples;
  std::vector<std::string> populations;
  std::vector<bool> populationTyped;
  UniqueNamer markerNamer;
  std::vector<std::string> alleleNames;  // "0", "1", ... as far as needed
  std::int32_t* genotypes = nullptr;     // htslib's buffer, grown by bcf_get_genotypes
  int genotypesCapacity = 0;
  std::string buffer;   // output not yet handed to `output`
  std::string rawLine;  // the current VCF text line, before htslib parses it

  VcfPass(InputFile& in, const VcfSettings& s, StagedOutput& out) : input(in), settings(s), output(out) {}
  ~VcfPass() { std::free(genotypes); }
  VcfPass(const VcfPass&) = delete;
  VcfPass& operator=(const VcfPass&) = delete;

  [[noreturn]] void fail(const std::string& what) const {
    throw dataError(input.name, isText ? line : 0, "record " + recordLabel + ": " + what);
  }

  [[noreturn]] void failFile(const std::string& what) const { throw dataError(input.name, 0, what); }

  BGZF* compressedStream() const { return file->is_bgzf ? file->fp.bgzf : nullptr; }

  // A failed read: a damaged or cut compressed stream, or else what `otherwise` says.
  [[noreturn]] void failRead(const std::string& otherwise) const {
    const BGZF* stream = compressedStream();
    if (stream != nullptr && stream->errcode != 0) {
      const std::string where = recordLabel.empty() ? "in its header" : "after record " + recordLabel;
      failFile("the compressed data end early or are damaged " + where +
               " (a file cut short or corrupted?); expected complete bgzip or gzip blocks");
    }
    failFile(otherwise);
  }

  void open() {
    file.reset(hts_hopen(input.stream.get(), input.name.c_str(), "r"));
    if (!file) failFile("cannot be opened as " + formatName(input.format));
    input.stream.release();  // the htsFile owns it now
    isText = hts_get_format(file.get())->format == vcf;
    header.reset(bcf_hdr_read(file.get()));
    if (!header) {
      failRead("its header cannot be read; expected '##' lines and then the '#CHROM' line of the columns");
    }
    if (bcf_hdr_nsamples(header.get()) == 0) {
      failFile(
          "no samples: the '#CHROM' line ends before any sample column; expected FORMAT and one column of "
          "genotypes per sample (a sites-only VCF has no genotypes to convert)");
    }
    line = static_cast<std::size_t>(file->lineno);
    passFilter = bcf_hdr_id2int(header.get(), BCF_DT_ID, "PASS");
  }

  void chooseSamples() {
    const int count = bcf_hdr_nsamples(header.get());
    counts.samples = static_cast<std::size_t>(count);
    const PopulationMap* map = settings.populationMap;
    std::unordered_map<std::string, std::size_t> populationIndex;
    std::unordered_set<std::string> inVcf;
    for (int column = 0; column < count; ++column) {
      const std::string sample = header->samples[column];
      inVcf.insert(sample);
      std::string population(kDefaultPopulation);
      if (map != nullptr) {
        const auto entry = map->entries.find(sample);
        if (entry == map->entries.end()) {
          if (counts.samplesNotInMap++ == 0) counts.firstSampleNotInMap = sample;
          continue;
        }
        population = entry->second.population;
      }
      OutputSample chosen;
      chosen.column = column;
      chosen.name = individualName(sample);
      if (chosen.name.empty()) chosen.name = "ind" + std::to_string(column + 1);
      if (chosen.name != sample) ++counts.namesMadeBlankFree;
      const auto [index, isNew] = populationIndex.try_emplace(population, populations.size());
      if (isNew) populations.push_back(population);
      chosen.population = index->second;
      samples.push_back(std::move(chosen));
    }
    if (map != nullptr) {
      for (const std::string& name : map->samples) {
        if (inVcf.count(name) != 0) continue;
        if (counts.mapNamesNotInVcf++ < kMapNamesInWarning) counts.firstMapNamesNotInVcf.push_back(name);
      }
      if (samples.empty()) {
        throw dataError(map->name, 0,
                        "none of the " + std::to_string(count) + " samples of " + inQuotes(input.name) +
                            " is named in the population map; expected the samples' names as the VCF's header "
                            "gives them (its first is " +
                            inQuotes(header->samples[0]) + ")");
      }
    }
    // Names the VCF repeats once blanks are gone get _2, _3, ..., never a name another sample has.
    UniqueNamer namer;
    for (const OutputSample& sample : samples) namer.taken.insert(sample.name);
    for (OutputSample& sample : samples) {
      auto [name, renamed] = namer.give(sample.name);
      if (renamed) ++counts.individualsRenamed;
      sample.name = std::move(name);
      sample.linePrefix = sample.name + ' ' + populations[sample.population] + ' ';
    }
    counts.samplesConverted = samples.size();
    counts.populationsInMap = populations.size();
    populationTyped.assign(populations.size(), false);
  }

  void writeHeader() {
    std::string text = provenanceLine(input.name, "VCF");
    if (settings.populationMap != nullptr) {
      text += commentLine("population map: " + settings.populationMap->name);
    } else {
      text += commentLine("no population map: every sample in population " + std::string(kDefaultPopulation));
    }
    if (settings.passOnly) text += commentLine("records: only those whose FILTER is PASS or '.'");
    text += commentLine(
        "markers: the ID, or CHROM_POS where it is '.'; alleles: the GT index (0 = REF, 1 = first ALT, ...)");
    text += commentLine("fields: individual population marker allele1 allele2; missing genotypes have no line");
    output.write(text);
  }

  const std::string& alleleName(int index) {
    while (alleleNames.size() <= static_cast<std::size_t>(index))
      alleleNames.push_back(std::to_string(alleleNames.size()));
    return alleleNames[static_cast<std::size_t>(index)];
  }

  bool passesFilter() const {
    const bcf1_t& r = *record;
    return r.d.n_flt == 0 || (r.d.n_flt == 1 && r.d.flt[0] == passFilter);
  }

  std::string markerName() {
    const bcf1_t& r = *record;
    std::string base = std::string_view(r.d.id) != "."
                           ? std::string(r.d.id)
                           : std::string(bcf_seqname(header.get(), record.get())) + "_" + std::to_string(r.pos + 1);
    const auto bad = std::find_if(base.begin(), base.end(), [](char c) { return isBlank(c) || c == '*'; });
    if (bad != base.end()) {
      if (!settings.renameMarkers) {
        const std::string what = *bad == '*' ? "a '*'" : (*bad == '\t' ? "a tab" : "a blank");
        fail("marker name " + inQuotes(base) + " contains " + what +
             "; expected marker names without blanks, tabs or '*' (map these characters to '_' with "
             "--rename-markers)");
      }
      std::replace_if(
          base.begin(), base.end(), [](char c) { return isBlank(c) || c == '*'; }, '_');
      ++counts.markersMapped;
    }
    auto [name, renamed] = markerNamer.give(base);
    if (renamed) ++counts.markersRenamed;
    return std::move(name);
  }

  [[noreturn]] void failNoGenotypes(int status) {
    if (status == -2) fail("its GT field is not of type String in the header; expected GT as VCF defines it");
    std::string keys;
    for (int k = 0; k < record->n_fmt; ++k) {
      if (!keys.empty()) keys += ':';
      keys += bcf_hdr_int2id(header.get(), BCF_DT_ID, record->d.fmt[k].id);
    }
    fail((keys.empty() ? std::string("no FORMAT column and so no GT field")
                       : "no GT field in its FORMAT " + inQuotes(keys)) +
         "; expected GT, the genotype of each sample");
  }

  void convertRecord() {
    bcf1_t* r = record.get();
    recordLabel = std::string(bcf_seqname(header.get(), r)) + ":" + std::to_string(r->pos + 1);
    ++counts.records;
    bcf_unpack(r, BCF_UN_STR | BCF_UN_FLT);
    if (settings.passOnly && !passesFilter()) {
      ++counts.recordsFiltered;
      return;
    }
    const int values = bcf_get_genotypes(header.get(), r, &genotypes, &genotypesCapacity);
    if (values < 0) failNoGenotypes(values);
    const int ploidy = values / bcf_hdr_nsamples(header.get());
    const std::string marker = markerName();
    ++counts.markers;

    std::size_t haploid = 0;
    std::size_t diploid = 0;
    std::size_t written = 0;
    for (OutputSample& sample : samples) {
      const std::int32_t* call = genotypes + static_cast<std::ptrdiff_t>(sample.column) * ploidy;
      int alleles = 0;
      while (alleles < ploidy && !isVectorEnd(call[alleles])) ++alleles;
      if (alleles > 2) {
        fail("sample " + inQuotes(header->samples[sample.column]) + " has a call of " + std::to_string(alleles) +
             " alleles (" + inQuotes(callText(call, alleles)) +
             "); expected diploid calls such as 0/1, or ./. where there is none");
      }
      if (alleles == 0 || (alleles == 1 && isMissingAllele(call[0]))) {
        ++counts.genotypesMissing;
        continue;
      }
      if (alleles == 1) {
        ++haploid;
        continue;
      }
      ++diploid;
      const bool firstMissing = isMissingAllele(call[0]);
      const bool secondMissing = isMissingAllele(call[1]);
      if (firstMissing && secondMissing) {
        ++counts.genotypesMissing;
        continue;
      }
      if (firstMissing || secondMissing) {
        ++counts.genotypesHalfMissing;
        continue;
      }
      for (int k = 0; k < 2; ++k) {
        if (alleleIndex(call[k]) >= r->n_allele) {
          fail("sample " + inQuotes(header->samples[sample.column]) + " has allele " +
               std::to_string(alleleIndex(call[k])) + " in its GT " + inQuotes(callText(call, alleles)) +
               ", but the record has " + std::to_string(r->n_allele) + " alleles; expected indices from 0 (REF) to " +
               std::to_string(r->n_allele - 1) + " (the ALTs)");
        }
      }
      buffer += sample.linePrefix;
      buffer += marker;
      buffer += ' ';
      buffer += alleleName(alleleIndex(call[0]));
      buffer += ' ';
      buffer += alleleName(alleleIndex(call[1]));
      buffer += '\n';
      ++counts.genotypesWritten;
      ++written;
      sample.typed = true;
      populationTyped[sample.population] = true;
    }
    if (written > 0) {
      ++counts.markersWritten;
    } else if (counts.firstUntypedMarker.empty()) {
      counts.firstUntypedMarker = recordLabel;
    }
    if (haploid > 0) {
      HaploidCalls& kind = diploid > 0 ? counts.mixedRecords : counts.haploidRecords;
      kind.calls += haploid;
      if (kind.records++ == 0) kind.firstRecord = recordLabel;
    }
    if (buffer.size() >= kFlushBytes) {
      output.write(buffer);
      buffer.clear();
    }
  }

  // Why htslib could not parse the VCF line in rawLine, as precisely as the text shows.
  std::string diagnoseLine() const {
    const std::vector<std::string_view> columns = splitAt(rawLine, '\t');
    if (columns.size() <= kFormatColumn) return describeRecordError(record->errcode);
    const std::vector<std::string_view> keys = splitAt(columns[kFormatColumn], ':');
    const auto gt = std::find(keys.begin(), keys.end(), "GT");
    if (gt != keys.end()) {
      const auto position = static_cast<std::size_t>(gt - keys.begin());
      for (std::size_t k = kColumnsBeforeSamples; k < columns.size(); ++k) {
        const std::vector<std::string_view> fields = splitAt(columns[k], ':');
        if (position >= fields.size() || isWellFormedGt(fields[position])) continue;
        return "sample " + inQuotes(header->samples[k - kColumnsBeforeSamples]) + " has the GT " +
               inQuotes(fields[position]) + "; expected allele indices or '.' separated by '/' or '|', such as 0/1";
      }
    }
    return describeRecordError(record->errcode);
  }

  void readText() {
    OwnedLine owned;
    kstring_t& text = owned.text;
    const std::size_t expectedColumns =
        kColumnsBeforeSamples + static_cast<std::size_t>(bcf_hdr_nsamples(header.get()));
    for (;;) {
      const int got = hts_getline(file.get(), KS_SEP_LINE, &text);
      if (got == -1) break;
      if (got < -1) failRead("reading failed after record " + recordLabel);
      line = static_cast<std::size_t>(file->lineno);
      while (text.l > 0 && text.s[text.l - 1] == '\r') text.s[--text.l] = '\0';
      if (text.l == 0) continue;  // an empty line, as a last line often is
      rawLine.assign(text.s, text.l);
      const std::vector<std::string_view> start = splitAt(std::string_view(rawLine).substr(0, kLabelBytes), '\t');
      const std::string_view position = start.size() > 1 ? start[1] : "";
      recordLabel = std::string(start[0]) + ":" + std::string(position);
      // htslib reads a POS that is no number as 0 and goes on; the marker would be CHROM_0.
      if (!isAllDigits(position)) fail("POS " + inQuotes(position) + " is not a whole number; expected the position");
      const auto columns = static_cast<std::size_t>(std::count(rawLine.begin(), rawLine.end(), '\t')) + 1;
      if (columns != expectedColumns) {
        fail(std::to_string(columns) + " columns; expected " + std::to_string(expectedColumns) +
             ": the 8 fixed columns, FORMAT, and one per sample of the header");
      }
      if (vcf_parse(&text, header.get(), record.get()) != 0 || (record->errcode & ~kHarmlessRecordErrors) != 0) {
        fail("cannot be read: " + diagnoseLine());
      }
      convertRecord();
    }
  }

  void readBinary() {
    for (;;) {
      const int got = bcf_read(file.get(), header.get(), record.get());
      if (got == -1) break;
      if (got < -1) {
        failRead(recordLabel.empty() ? "its first record cannot be read; the file is damaged"
                                     : "the record after " + recordLabel + " cannot be read; the file is damaged");
      }
      if ((record->errcode & ~kHarmlessRecordErrors) != 0) {
        recordLabel = std::string(bcf_seqname(header.get(), record.get())) + ":" + std::to_string(record->pos + 1);
        fail("cannot be read: " + describeRecordError(record->errcode));
      }
      convertRecord();
    }
  }

  // A bgzip stream ends with an empty block; without it the file was cut at a block boundary
  // and records may be missing, though every block read was whole.
  void checkComplete() const {
    const BGZF* stream = compressedStream();
    if (hts_get_format(file.get())->compression == bgzf && stream != nullptr && !stream->last_block_eof) {
      failFile("it ends without bgzip's end-of-file block, after record " + recordLabel +
               ": the file was cut short (an incomplete download or copy?) and records may be missing");
    }
  }

  void finish() {
    output.write(buffer);
    buffer.clear();
    for (const OutputSample& sample : samples) {
      if (sample.typed) {
        ++counts.individualsWritten;
      } else if (counts.individualsUntyped++ == 0) {
        counts.firstUntypedIndividual = sample.name;
      }
    }
    counts.populationsWritten =
        static_cast<std::size_t>(std::count(populationTyped.begin(), populationTyped.end(), true));
  }
};

}  // namespace

VcfCounts convertVcf(InputFile& input, const VcfSettings& settings, StagedOutput& output) {
  VcfPass pass(input, settings, output);
  pass.open();
  pass.chooseSamples();
  pass.writeHeader();
  if (pass.isText) {
    pass.readText();
  } else {
    pass.readBinary();
  }
  pass.checkComplete();
  if (pass.counts.records == 0) {
    throw dataError(input.name, 0, "no records after the header; expected at least one line of genotype calls");
  }
  pass.finish();
  return pass.counts;
}

}  // namespace ostrel::convert
