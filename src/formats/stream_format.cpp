#include "formats/stream_format.h"

#include <htslib/hfile.h>
#include <htslib/hts.h>

#include <cstdlib>
#include <memory>

namespace ostrel {

namespace {

// Formats htslib knows to be binary. Anything else uncompressed is text to the readers here,
// which report what in it is not what they expect (htslib's "unknown data" is kept apart:
// bytes that are not text at all, as in a program file).
bool isBinaryFormat(htsExactFormat format) {
  switch (format) {
    case unknown_format:
    case binary_format:
    case bam:
    case bai:
    case cram:
    case crai:
    case bcf:
    case csi:
    case gzi:
    case tbi:
    case fqi_format:
    case hts_crypt4gh_format:
    case d4_format:
      return true;
    default:
      return false;
  }
}

std::string describe(const htsFormat& format) {
  const std::unique_ptr<char, decltype(&std::free)> text(hts_format_description(&format), &std::free);
  return text ? std::string(text.get()) : std::string("data of an unknown kind");
}

}  // namespace

std::optional<StreamFormat> detectStreamFormat(hFILE* stream, const std::string& name) {
  htsFormat format{};
  if (hts_detect_format2(stream, name.c_str(), &format) != 0) return std::nullopt;
  StreamFormat result;
  result.description = describe(format);
  result.bgzip = format.compression == bgzf;
  result.gzip = format.compression == gzip;
  const bool readableCompression = format.compression == no_compression || result.bgzip || result.gzip;
  if (format.format == vcf && readableCompression) {
    result.content = StreamContent::vcf;
  } else if (format.format == bcf && format.version.major == 2 &&
             (format.compression == no_compression || result.bgzip)) {
    result.content = StreamContent::bcf;
  } else if (format.compression == no_compression && !isBinaryFormat(format.format)) {
    result.content = StreamContent::text;
  } else {
    result.content = StreamContent::other;
    result.compressedText = (result.bgzip || result.gzip) && format.format != vcf && !isBinaryFormat(format.format);
  }
  return result;
}

std::string formatName(const StreamFormat& format) {
  switch (format.content) {
    case StreamContent::vcf:
      return format.bgzip ? "VCF (bgzip-compressed)" : (format.gzip ? "VCF (gzip-compressed)" : "VCF");
    case StreamContent::bcf:
      return "BCF";
    case StreamContent::text:
      return "text";
    case StreamContent::other:
      break;
  }
  return format.description;
}

}  // namespace ostrel
