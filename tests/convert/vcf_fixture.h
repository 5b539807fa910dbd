#pragma once

// VCF, VCF.gz and BCF fixtures written by the tests themselves through htslib: a test states its
// data once as VCF text, and htslib writes the encoding the test needs.

#include <gtest/gtest.h>
#include <htslib/vcf.h>

#include <algorithm>
#include <stdexcept>
#include <string>

#include "convert/convert_test_support.h"

namespace ostrel::convert::testing {

enum class VcfEncoding { plain, bgzip, bcf, gzip };  // gzip: one plain gzip stream, no BGZF blocks

inline const char* writeMode(VcfEncoding encoding) {
  switch (encoding) {
    case VcfEncoding::plain:
      return "w";
    case VcfEncoding::bgzip:
      return "wz";
    case VcfEncoding::bcf:
      return "wb";
    case VcfEncoding::gzip:
      return "wg";
  }
  return "w";
}

inline std::string extension(VcfEncoding encoding) {
  switch (encoding) {
    case VcfEncoding::plain:
      return ".vcf";
    case VcfEncoding::bgzip:
      return ".vcf.gz";
    case VcfEncoding::bcf:
      return ".bcf";
    case VcfEncoding::gzip:
      return ".vcf.gz";
  }
  return ".vcf";
}

// A name for test output: vcf, vcf_gz, bcf, gzip.
inline std::string encodingLabel(VcfEncoding encoding) {
  if (encoding == VcfEncoding::gzip) return "gzip";
  std::string label = extension(encoding).substr(1);
  std::replace(label.begin(), label.end(), '.', '_');
  return label;
}

// Writes the VCF `text` to `path` in `encoding`: htslib reads the text and writes it anew, so
// every encoding holds the same header and records (htslib adds its ##FILTER=<ID=PASS> line).
inline void writeVariantFile(const fs::path& path, const std::string& text, VcfEncoding encoding) {
  const fs::path source = path.string() + ".source.vcf";
  writeFile(source, text);
  htsFile* in = hts_open(source.c_str(), "r");
  if (in == nullptr) throw std::runtime_error("htslib cannot open " + source.string());
  bcf_hdr_t* header = bcf_hdr_read(in);
  htsFile* out = hts_open(path.c_str(), writeMode(encoding));
  if (header == nullptr || out == nullptr || bcf_hdr_write(out, header) != 0) {
    throw std::runtime_error("htslib cannot write the header of " + path.string());
  }
  bcf1_t* record = bcf_init();
  int status = 0;
  while ((status = bcf_read(in, header, record)) == 0) {
    if (bcf_write(out, header, record) != 0) throw std::runtime_error("htslib cannot write " + path.string());
  }
  if (status < -1) throw std::runtime_error("htslib cannot read the fixture text for " + path.string());
  bcf_destroy(record);
  bcf_hdr_destroy(header);
  if (hts_close(out) != 0 || hts_close(in) != 0) throw std::runtime_error("htslib cannot close " + path.string());
  fs::remove(source);
}

}  // namespace ostrel::convert::testing
