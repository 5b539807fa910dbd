// Fuzz target: any bytes as a genotype data file. They are loaded twice, once
// from a seekable stream (read twice, like a named file) and once from a
// stream that cannot be repositioned (replayed from the first pass, like a
// pipe); both loads must agree. Then members, allele counts and the data
// listing, with their promises checked.
#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "data/data_listing.h"
#include "data/genotype_loader.h"
#include "data/population_counts.h"
#include "fuzz_support.h"

namespace {

using namespace ostrel;

// Bounds the quadratic storage (individuals x markers) of one execution.
constexpr std::size_t kMaxInputBytes = 16384;

struct Bytes {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t pos;
};

ssize_t readBytes(void* cookie, char* buffer, std::size_t wanted) {
  auto* bytes = static_cast<Bytes*>(cookie);
  const std::size_t n = std::min(wanted, bytes->size - bytes->pos);
  std::memcpy(buffer, bytes->data + bytes->pos, n);
  bytes->pos += n;
  return static_cast<ssize_t>(n);
}

// A read-only stream over the bytes without a seek function: fseek fails on it.
std::FILE* pipeLike(Bytes& bytes) {
  cookie_io_functions_t functions{};
  functions.read = readBytes;
  return fopencookie(&bytes, "r", functions);
}

GenotypeData load(std::FILE* stream, PopulationCounts* counts) {
  if (!stream) fuzz::fail("cannot open a stream over the input");
  return *loadGenotypeData(stream, [&](const GenotypeData& loaded) {
    if (counts) allocatePopulationCounts(loaded, *counts);
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMaxInputBytes) return -1;
  PopulationCounts counts;
  // fmemopen reads NUL bytes like any other byte and allows fseek.
  const GenotypeData fromFile = load(fmemopen(const_cast<std::uint8_t*>(data), size, "r"), &counts);
  Bytes bytes{data, size, 0};
  const GenotypeData fromPipe = load(pipeLike(bytes), nullptr);
  fuzz::checkSameData(fromFile, fromPipe);
  fuzz::checkLoadedData(fromFile);

  buildPopulationMembers(fromFile, counts);
  countAlleles(fromFile, counts);
  fuzz::checkCounts(fromFile, counts);

  // Every listing row is 57 bytes: two blanks, five names cut to 7 and padded
  // to 10, four separating blanks and the line end.
  char* listing = nullptr;
  std::size_t listingSize = 0;
  std::FILE* report = open_memstream(&listing, &listingSize);
  if (!report) fuzz::fail("cannot open the listing stream");
  writeDataListing(fromFile, counts, report, 1);
  std::fclose(report);
  std::size_t rows = 0;
  for (std::int32_t i = 0; i < fromFile.nIndividuals; ++i) {
    for (std::int32_t m = 0; m < fromFile.nMarkers; ++m) rows += isTyped(fromFile, i, m) ? 1 : 0;
  }
  const std::size_t heading = std::strlen("\n Data: \n\n        Pop        Ind     Marker             Genotype \n");
  fuzz::check(listingSize == heading + 57 * rows, "listing length differs from its rows");
  std::free(listing);
  return 0;
}
