#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "convert/call_sink.h"
#include "convert/input_file.h"
#include "convert/linkage_scan.h"
#include "convert/population_map.h"
#include "util/staged_file.h"

namespace ostrel::convert {

struct VcfSettings {
  const PopulationMap* populationMap = nullptr;  // nullptr: every sample in population pop1
  bool passOnly = false;                         // keep only records whose FILTER is PASS or '.'
  bool renameMarkers = false;                    // map blanks and '*' in marker names to '_'
  LinkageSettings linkage;                       // how neighbouring SNPs are compared
  int threads = 1;                               // htslib's decompression threads; 1: none beside the reader
};

// Haploid calls (a single allele) of one kind of record, left out.
struct HaploidCalls {
  std::size_t calls = 0;
  std::size_t records = 0;
  std::string firstRecord;  // "CHROM:POS"
};

// What a VCF conversion read, wrote and left out, for the summary on standard error.
struct VcfCounts {
  std::size_t samples = 0;           // in the VCF
  std::size_t samplesConverted = 0;  // in the population map (all of them without one)
  std::size_t samplesNotInMap = 0;
  std::string firstSampleNotInMap;
  std::size_t mapNamesNotInVcf = 0;
  std::vector<std::string> firstMapNamesNotInVcf;  // a few, for the warning
  std::size_t populationsInMap = 0;                // populations of the samples converted

  std::size_t records = 0;
  std::size_t recordsFiltered = 0;  // left out by --pass-only
  std::size_t markers = 0;          // records converted
  std::size_t markersWritten = 0;   // those with at least one line
  std::string firstUntypedMarker;   // "CHROM:POS" of the first record converted without a line
  std::size_t markersRenamed = 0;   // a name already taken: name_2, name_3, ...
  std::size_t markersMapped = 0;    // blanks or '*' mapped to '_' by --rename-markers

  std::size_t genotypesWritten = 0;
  std::size_t genotypesMissing = 0;      // "./.", "." or a sample column of "."
  std::size_t genotypesHalfMissing = 0;  // "0/." and the like
  HaploidCalls haploidRecords;           // records whose calls are all haploid (or missing)
  HaploidCalls mixedRecords;             // records with haploid and diploid calls

  std::size_t individualsWritten = 0;  // samples with at least one line
  std::size_t populationsWritten = 0;
  std::size_t individualsRenamed = 0;  // a name already taken: name_2, ...
  std::size_t namesMadeBlankFree = 0;  // sample names whose blanks or leading '%' became '_'
  std::size_t individualsUntyped = 0;  // converted samples without a single line
  std::string firstUntypedIndividual;

  LinkageSummary linkage;  // between neighbouring biallelic SNPs of the samples converted
};

// Converts the VCF or BCF `input` record by record into ostrel's data file, written to `output`:
// '%' header lines, then "individual population marker allele1 allele2" for every diploid call
// of a sample that is converted, record by record and, within a record, in the VCF's sample order.
//  - Samples: those of the population map, in their population; without a map, all in pop1.
//    Names lose blanks (and a leading '%') as in the other formats; repeats get _2, _3, ...
//  - Markers: the ID, or CHROM_POS when the ID is '.'; a name already taken gets _2, _3, ...
//    Blanks or '*' in a name are a data error unless `renameMarkers` maps them to '_'.
//  - Alleles: their GT index (0 REF, 1 the first ALT, ...); phased and unphased alike, in the
//    order written. Missing and half-missing calls give no line; haploid calls give none either
//    and are counted by record kind; a call of more than two alleles is a data error.
// Linkage between neighbouring biallelic SNPs is measured on the way (convert/linkage_scan.h),
// within the populations of the map. Memory holds one record, the few SNPs the linkage window
// keeps, and the name tables, whatever the file's size. Errors are data errors
// naming the file, the line (VCF text) and the record (CHROM:POS), and what was expected.
// The lines go to `output` (see convert/converted_output.h), which the caller delivers.
VcfCounts convertVcf(InputFile& input, const VcfSettings& settings, StagedFile& output);

// The same reading, with the calls handed to `sink` instead of written (no header lines).
VcfCounts readVcf(InputFile& input, const VcfSettings& settings, CallSink& sink);

}  // namespace ostrel::convert
