#!/bin/sh
# Writes a synthetic SNP data set in ostrel's input format to standard output,
# shaped like the 1000 Genomes samples (2,504 individuals in the 26 populations
# of its map, 61 to 113 each), for measuring the analytic figures at SNP scale:
#
#   bench/make_kg_shaped_snps.sh [SNPS [SEED]] > kg-shaped.txt
#
# Defaults: 10000 SNPs (about 25 million genotype lines, 540 MB), seed 1. The
# model is that of bench/make_synthetic_snps.sh: each SNP has an ancestral
# allele frequency and each population its own frequency around it, genotypes
# in Hardy-Weinberg proportions, about 1 % missing (no line). The same
# arguments always give the same bytes.
set -eu

awk -v snps="${1:-10000}" -v seed="${2:-1}" '
# Park and Miller minimal standard generator: products stay below 2^46, exact in any awk.
function uniform() { state = (state * 16807) % 2147483647; return state / 2147483647 }
function clamp(p) { return p < 0.01 ? 0.01 : (p > 0.99 ? 0.99 : p) }
BEGIN {
  state = seed % 2147483646 + 1
  populations = split("ACB ASW BEB CDX CEU CHB CHS CLM ESN FIN GBR GIH GWD IBS ITU JPT KHV LWK MSL MXL PEL PJL PUR STU TSI YRI", name, " ")
  split("96 61 86 93 99 103 105 94 99 99 91 103 113 107 102 104 99 99 85 64 85 96 104 102 107 108", size, " ")
  for (m = 1; m <= snps; m++) {
    ancestral = 0.05 + 0.9 * uniform()
    for (p = 1; p <= populations; p++) freq[p, m] = clamp(ancestral + 0.3 * (uniform() - 0.5))
  }
  print "% Synthetic 1000-Genomes-shaped SNP data (bench/make_kg_shaped_snps.sh " snps " " seed ")"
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
