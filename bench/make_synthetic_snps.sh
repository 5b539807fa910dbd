#!/bin/sh
# Writes a synthetic SNP data set in ostrel's input format to standard output,
# shaped like the HapMap samples (11 populations of 31 to 143 individuals, 993 in
# all, typed at biallelic SNPs), for measuring runs cut into shards:
#
#   bench/make_synthetic_snps.sh [SNPS [SEED]] > hapmap-shaped.txt
#
# Defaults: 14000 SNPs (about 13.8 million genotype lines, 300 MB), seed 1. Each
# SNP has an ancestral allele frequency, and each population its own frequency
# drawn around it, so the populations differ as real ones do; genotypes follow
# Hardy-Weinberg proportions, and about 1 % are missing (no line). The same
# arguments always give the same bytes (the generator is the script's own, the
# one of bench/make_synthetic_vcf.sh).
set -eu

awk -v snps="${1:-14000}" -v seed="${2:-1}" '
# Park and Miller minimal standard generator: products stay below 2^46, exact in any awk.
function uniform() { state = (state * 16807) % 2147483647; return state / 2147483647 }
function clamp(p) { return p < 0.01 ? 0.01 : (p > 0.99 ? 0.99 : p) }
BEGIN {
  state = seed % 2147483646 + 1
  populations = split("ASW CEU CHB CHD GIH JPT LWK MEX MKK TSI YRI", name, " ")
  split("53 113 84 85 88 86 90 50 143 88 113", size, " ")
  for (m = 1; m <= snps; m++) {
    ancestral = 0.05 + 0.9 * uniform()
    for (p = 1; p <= populations; p++) freq[p, m] = clamp(ancestral + 0.3 * (uniform() - 0.5))
  }
  print "% Synthetic HapMap-shaped SNP data (bench/make_synthetic_snps.sh " snps " " seed ")"
  individual = 0
  for (p = 1; p <= populations; p++) {
    for (i = 1; i <= size[p]; i++) {
      id = sprintf("%s%03d", name[p], i)
      for (m = 1; m <= snps; m++) {
        if (uniform() < 0.01) continue
        a = uniform() < freq[p, m] ? "G" : "A"
        b = uniform() < freq[p, m] ? "G" : "A"
        printf "%s %s rs%d %s %s\n", id, name[p], m, a, b
      }
    }
  }
}'
