# The fuzz targets and how each is run, read by run_fuzzers.sh and
# grow_corpus.sh. A new target is a <name>_fuzzer.cpp (listed in
# CMakeLists.txt), a corpus/<name>/ folder and one line in each table here.
# shellcheck shell=bash disable=SC2034

fuzz_targets=(loader dialogue whole_run partial genepop structure popmap vcf direct_vcf plink)

# Longest input: enough for the largest seed; longer inputs slow a target
# down without reaching new code.
declare -A fuzz_max_len=(
  [loader]=512 [dialogue]=512 [whole_run]=2048 [partial]=8192
  [genepop]=2048 [structure]=2048 [popmap]=1024 [vcf]=8192 [direct_vcf]=8192 [plink]=2048
)

# Flags of one target. A damaged BCF record may declare a length of gigabytes,
# for which htslib reserves (never fills) a buffer: allowed up to 8 GB of
# address space, while the resident limit stays 2 GB.
declare -A fuzz_flags=(
  [vcf]="-malloc_limit_mb=8192"
  [direct_vcf]="-malloc_limit_mb=8192"
)
