#pragma once

#include <optional>
#include <string>

struct hFILE;  // htslib's input stream

namespace ostrel {

// What the first bytes of a data stream show, by htslib's format detection.
enum class StreamContent {
  text,   // uncompressed text of no format htslib reads: ostrel's own data, GENEPOP, STRUCTURE, ...
  vcf,    // VCF, plain, gzip- or bgzip-compressed
  bcf,    // BCF, bgzip-compressed or not
  other,  // anything else: other compressed data, binary formats, data that is not text
};

struct StreamFormat {
  StreamContent content = StreamContent::text;
  bool bgzip = false;           // bgzip-compressed (BGZF), as VCF.gz and BCF files usually are
  bool gzip = false;            // compressed by plain gzip
  bool compressedText = false;  // gzip or bgzip around text of no format htslib reads (content other)
  std::string description;      // htslib's own words, such as "BAM version 1 compressed with BGZF data"
};

// Looks at the first bytes of `stream` (htslib's hts_detect_format2) and consumes none of them,
// so the caller reads the stream from its start afterwards. `name` is the stream's file name,
// whose extension htslib consults for a few formats. Nothing when the stream cannot be read
// (errno tells why).
std::optional<StreamFormat> detectStreamFormat(hFILE* stream, const std::string& name);

// How a user calls the format: "VCF", "VCF (bgzip-compressed)", "VCF (gzip-compressed)", "BCF";
// htslib's description for other content, "text" for text.
std::string formatName(const StreamFormat& format);

}  // namespace ostrel
