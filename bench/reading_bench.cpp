// How fast ostrel reads a genotype file and how compactly it holds it:
//
//   ostrel_reading_bench FILE [--popmap MAP] [--threads N]
//
// reads FILE (VCF, VCF.gz, BCF, a PLINK .bed, or ostrel's text file) the way a
// run does, and prints the wall time of the reading, the store's bytes per
// genotype cell and the process's peak resident memory.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "data/genotype_loader.h"
#include "import/genotype_file.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: ostrel_reading_bench FILE [--popmap MAP] [--threads N]\n");
    return 2;
  }
  ostrel::GenotypeFileOptions options;
  options.path = argv[1];
  for (int k = 2; k + 1 < argc; k += 2) {
    const std::string option = argv[k];
    if (option == "--popmap") options.popmap = argv[k + 1];
    if (option == "--threads") options.threads = std::atoi(argv[k + 1]);
  }
  const auto start = std::chrono::steady_clock::now();
  ostrel::Result<ostrel::GenotypeData> data = ostrel::Error{};
  if (ostrel::genotypeFileKind(options.path) == ostrel::GenotypeFileKind::kText) {
    data = ostrel::loadGenotypeData(std::fopen(options.path.c_str(), "r"));
  } else {
    data = ostrel::readGenotypeFile(options, nullptr);
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!data) {
    std::fprintf(stderr, "%s\n", data.error().message.c_str());
    return 1;
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("read %d individuals x %d markers in %.3f s; %.3f bytes per genotype (%zu bytes); peak RSS %.1f MB\n",
              data->nIndividuals, data->nMarkers, seconds,
              ostrel::bytesPerGenotype(data->genotypes, data->nIndividuals), data->genotypes.bytes.size(),
              static_cast<double>(usage.ru_maxrss) / 1024.0);
  return 0;
}
