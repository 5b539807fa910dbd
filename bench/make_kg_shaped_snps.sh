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

here=$(dirname "$0")
snps=${1:-10000}
seed=${2:-1}
awk -v snps="$snps" -v seed="$seed" -v names="ACB ASW BEB CDX CEU CHB CHS CLM ESN FIN GBR GIH GWD IBS ITU JPT KHV LWK MSL MXL PEL PJL PUR STU TSI YRI" -v sizes="96 61 86 93 99 103 105 94 99 99 91 103 113 107 102 104 99 99 85 64 85 96 104 102 107 108" \
  -v title="% Synthetic 1000-Genomes-shaped SNP data (bench/make_kg_shaped_snps.sh $snps $seed)" \
  -f "$here/snp_model.awk" -f "$here/synthetic_snps.awk"
